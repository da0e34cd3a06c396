#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "ApplicationTitle.h"
#include "ModalBoxes.h"

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
    bool centred = false;
};

// Shows a real box, looks at it once it is open, then presses the button named `press`.
SeenBox inspectBox(const std::function<void()>& show, const QString& press) {
    SeenBox seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        const QRect screen = box->screen()->availableGeometry();
        seen.centred = (box->frameGeometry().center() - screen.center()).manhattanLength() <= 2;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text().remove(u'&');
            if (button->text().remove(u'&') == press) QTimer::singleShot(0, button, &QAbstractButton::click);
        }
    });
    poll.start();
    show();
    return seen;
}

}  // namespace

TEST(QtModalBoxes, ThePlainBoxHasTheTitleNoIconOneOkAndShowsTextAsTyped) {
    QtModalBoxes boxes;
    const QString markup = QStringLiteral("<b>清理已完毕</b>");
    const SeenBox seen = inspectBox([&] { boxes.showPlain(markup); }, QStringLiteral("OK"));
    EXPECT_EQ(seen.title, applicationTitle());
    EXPECT_EQ(seen.text, markup);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList({"OK"}));
    EXPECT_TRUE(seen.centred);
}

TEST(QtModalBoxes, TheSystemBoxTakesCaptionIconAndButtonsAndReportsThePress) {
    QtModalBoxes boxes;
    for (const QString& press : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        ModalBoxes::Answer answer{};
        const SeenBox seen = inspectBox(
            [&] {
                answer = boxes.showSystem(QStringLiteral("只能输入整数字符！"), QStringLiteral("提示"),
                                          ModalBoxes::Icon::Information, ModalBoxes::Buttons::OkCancel);
            },
            press);
        EXPECT_EQ(seen.title, QStringLiteral("提示"));
        EXPECT_EQ(seen.icon, QMessageBox::Information);
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_EQ(answer, press == "OK" ? ModalBoxes::Answer::Ok : ModalBoxes::Answer::Cancel);
    }
}

TEST(QtModalBoxes, TheErrorBoxHasTheTitleTheErrorIconAndOneOk) {
    QtModalBoxes boxes;
    const SeenBox seen =
        inspectBox([&] { boxes.showError(QStringLiteral("''<i>x</i>'' is not a valid integer value.")); },
                   QStringLiteral("OK"));
    EXPECT_EQ(seen.title, applicationTitle());
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons.size(), 1);
}
