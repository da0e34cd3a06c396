#pragma once
// The batch window: a list of terminals, the settings to send them and the
// run, laid out with Qt layouts in the system's UI font.

#include <QMainWindow>

class SiteWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SiteWindow(QWidget* parent = nullptr);
};
