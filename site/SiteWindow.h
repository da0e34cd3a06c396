#pragma once
// The batch window: a list of terminals, the settings to send them and the
// run, laid out with Qt layouts in the system's UI font.

#include <QMainWindow>

#include <memory>

class SiteDialogs;
class TerminalListPanel;

class SiteWindow : public QMainWindow {
    Q_OBJECT
public:
    // Without `dialogs`, the system's boxes and file pickers.
    explicit SiteWindow(SiteDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~SiteWindow() override;

    TerminalListPanel* listPanel() const { return listPanel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();

    std::unique_ptr<SiteDialogs> ownDialogs_;
    SiteDialogs& dialogs_;
    TerminalListPanel* listPanel_;
};
