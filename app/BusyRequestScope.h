#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// While a device request is in flight the window keeps repainting but takes
// no input: this scope shows the busy cursor and swallows every keyboard and
// mouse event until it ends, so commands never overlap. Closing a window
// stays possible: the close is held back and `closeRequested` runs, so that
// the request can stop; the holder closes the window once it has.
class BusyRequestScope : public QObject {
public:
    explicit BusyRequestScope(std::function<void()> closeRequested);
    ~BusyRequestScope() override;

    BusyRequestScope(const BusyRequestScope&) = delete;
    BusyRequestScope& operator=(const BusyRequestScope&) = delete;

    // The window the operator asked to close meanwhile, if any.
    QWidget* windowToClose() const { return windowToClose_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> closeRequested_;
    QPointer<QWidget> windowToClose_;
};
