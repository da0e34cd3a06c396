#include "AddRangeDialog.h"

#include "discovery/AddedAddresses.h"
#include "discovery/ScanWording.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddRangeDialog::AddRangeDialog(QWidget* parent)
    : QDialog(parent),
      rangeEdit_(new QPlainTextEdit(this)),
      rangeCountLabel_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName("addRangeDialog");
    setWindowTitle(QStringLiteral("添加地址段"));
    auto* hint = new QLabel(QStringLiteral("每行一个：192.168.1.20-60、192.168.1.0/24 或单个地址（仅内网，一次最多 %1 个）")
                                .arg(discovery::kMaxAddedAddresses),
                            this);
    hint->setWordWrap(true);
    rangeEdit_->setObjectName("rangeEdit");
    rangeEdit_->setAccessibleName(QStringLiteral("地址段"));
    rangeEdit_->setTabChangesFocus(true);
    rangeCountLabel_->setObjectName("rangeCountLabel");
    rangeCountLabel_->setWordWrap(true);
    buttons_->setObjectName("rangeButtons");
    QPushButton* add = buttons_->button(QDialogButtonBox::Ok);
    add->setText(QStringLiteral("添加"));
    add->setAccessibleName(add->text());
    QPushButton* cancel = buttons_->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("取消"));
    cancel->setAccessibleName(cancel->text());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(rangeEdit_, 1);
    layout->addWidget(rangeCountLabel_);
    layout->addWidget(buttons_);
    connect(rangeEdit_, &QPlainTextEdit::textChanged, this, &AddRangeDialog::readRanges);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 300);
    readRanges();
}

void AddRangeDialog::readRanges()
{
    const discovery::ScanPlan plan = discovery::planAddedAddresses(rangeEdit_->toPlainText().toStdString());
    addresses_ = plan.addresses;
    QString text;
    using Says = discovery::Refusal::Says;
    if (plan.refusal.says == Says::TooMany || plan.refusal.says == Says::TooManyAtLeast)
        text = QStringLiteral("地址段共%1 %2 个地址，一次最多添加 %3 个，请分几次添加")
                   .arg(plan.refusal.says == Says::TooManyAtLeast ? QStringLiteral("至少") : QString())
                   .arg(plan.refusal.count)
                   .arg(discovery::kMaxAddedAddresses);
    else if (plan.problem != discovery::RangeProblem::None)
        text = QString::fromStdString(discovery::refusalText(plan.refusal, discovery::Wording::Chinese));
    else
        text = QStringLiteral("共 %1 个地址").arg(addresses_.size());
    rangeCountLabel_->setText(text);
    rangeCountLabel_->setAccessibleName(text);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!addresses_.empty());
}
