#pragma once
#include <QString>

class QWidget;

// Every modal box the window shows goes through this interface, so tests can
// replace it and record what would have been shown.
class ModalBoxes {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    virtual ~ModalBoxes() = default;

    // The caller's text, no icon, one "OK" button, the application title as caption.
    virtual void showPlain(const QString& text) = 0;

    // The caller's caption, icon and buttons; the buttons in the system's own wording.
    virtual Answer showSystem(const QString& text, const QString& caption, Icon icon,
                              Buttons buttons) = 0;

    // An error that escaped a handler: the application title as caption, the
    // error icon, one OK button, the text as given.
    virtual void showError(const QString& text) = 0;
};

// The real boxes, centred on the screen.
class QtModalBoxes : public ModalBoxes {
public:
    void showPlain(const QString& text) override;
    Answer showSystem(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons) override;
    void showError(const QString& text) override;
};
