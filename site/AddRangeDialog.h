#pragma once
// 添加地址段…: ranges typed one per line (192.168.1.20-60, 192.168.1.0/24
// or one address), with the count of addresses shown before they are added.

#include "discovery/Ipv4.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

class AddRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddRangeDialog(QWidget* parent = nullptr);

    // The addresses of the text as it stands; empty while it has a problem.
    const std::vector<discovery::Ipv4>& addresses() const { return addresses_; }

private:
    void readRanges();

    QPlainTextEdit* rangeEdit_;
    QLabel* rangeCountLabel_;
    QDialogButtonBox* buttons_;
    std::vector<discovery::Ipv4> addresses_;
};
