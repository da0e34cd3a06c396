#pragma once
#include <QObject>

// While a device request is in flight the window keeps repainting but takes
// no input: this scope shows the busy cursor and swallows every keyboard,
// mouse and close event until it ends, so commands never overlap.
class BusyRequestScope : public QObject {
public:
    BusyRequestScope();
    ~BusyRequestScope() override;

    BusyRequestScope(const BusyRequestScope&) = delete;
    BusyRequestScope& operator=(const BusyRequestScope&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
