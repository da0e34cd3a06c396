#pragma once
// The rows of one terminal, setting by setting: result, message, the
// terminal's answer as plain text, time and ms. Ctrl+C copies the selected
// rows as tab-separated text. It shares the window with the list (a
// splitter) and closes with its button.

#include "fleet/TerminalRun.h"

#include <QFrame>

#include <vector>

class QLabel;
class QTableWidget;

class DetailsPane : public QFrame {
    Q_OBJECT
public:
    explicit DetailsPane(QWidget* parent = nullptr);

    // `sending`: the terminal's rows are under way, none yet.
    void showTerminal(const fleet::Terminal& terminal, const std::vector<fleet::ReportRow>& rows, bool sending = false);
    // The selected rows, a line each, cells separated by tabs.
    QString selectedText() const;

public slots:
    void copySelected() const;

private:
    QLabel* terminalLabel_;
    QTableWidget* table_;
};
