#pragma once
#include <QLineEdit>

class QLabel;

// A single-line edit with its caption at its left: the caption's right edge
// stands 3 px left of the edit, centred vertically on it, and it moves, shows
// and hides with the edit. The caption lives in the edit's container and is
// named after the edit with "Caption" appended.
class LabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int captionSpacing = 3;
    static constexpr int captionHeight = 13;

    LabeledEdit(const QString& objectName, const QString& caption, QWidget* container);

    QLabel* caption() const { return caption_; }

    // Width of a caption text laid out in the window font: 14 px for every
    // full-width (CJK) character, 7 px for every other.
    static int captionWidthFor(const QString& text);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeCaption();

    QLabel* caption_;
};
