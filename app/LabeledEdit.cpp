#include "LabeledEdit.h"

#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>

LabeledEdit::LabeledEdit(const QString& objectName, const QString& caption, QWidget* container)
    : QLineEdit(container), caption_(new QLabel(caption, container)) {
    setObjectName(objectName);
    caption_->setObjectName(objectName + QStringLiteral("Caption"));
    // Right-aligned, so the caption hugs its edit whatever the font's real advance.
    caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption_->setBuddy(this);
    placeCaption();
}

int LabeledEdit::captionWidthFor(const QString& text) {
    int width = 0;
    for (const QChar c : text) width += c.unicode() >= 0x2E80 ? 14 : 7;
    return width;
}

void LabeledEdit::placeCaption() {
    const int width = captionWidthFor(caption_->text());
    caption_->setGeometry(x() - captionSpacing - width, y() + (height() - captionHeight) / 2, width,
                          captionHeight);
}

void LabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeCaption();
}

void LabeledEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeCaption();
}

void LabeledEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    caption_->show();
}

void LabeledEdit::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    if (!event->spontaneous()) caption_->hide();
}
