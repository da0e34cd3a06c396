#include "WindowFrameRules.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// How far to move one axis so that an edge near the work area's edge lands on it.
int snapOffset(int low, int high, int areaLow, int areaHigh, int distance) {
    if (std::abs(low - areaLow) < distance) return areaLow - low;
    if (std::abs(high - areaHigh) < distance) return areaHigh - high;
    return 0;
}

}  // namespace

QRect snappedToWorkArea(const QRect& window, const QRect& workArea, int distance) {
    // Compare exclusive right and bottom edges: QRect's right() is one less.
    const int dx = snapOffset(window.left(), window.left() + window.width(), workArea.left(),
                              workArea.left() + workArea.width(), distance);
    const int dy = snapOffset(window.top(), window.top() + window.height(), workArea.top(),
                              workArea.top() + workArea.height(), distance);
    return window.translated(dx, dy);
}

#ifdef _WIN32
namespace {

bool isSizingBorder(LRESULT hit) {
    return hit == HTLEFT || hit == HTRIGHT || hit == HTTOP || hit == HTBOTTOM ||
           hit == HTTOPLEFT || hit == HTTOPRIGHT || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
}

}  // namespace

bool handleNativeFrameMessage(void* message, qintptr* result) {
    auto* msg = static_cast<MSG*>(message);
    if (msg->message == WM_NCHITTEST) {
        // A single, fixed border: the edges answer as plain border, not as grips.
        const LRESULT hit = DefWindowProcW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        if (!isSizingBorder(hit)) return false;
        *result = HTBORDER;
        return true;
    }
    if (msg->message != WM_MOVING) return false;
    auto* rect = reinterpret_cast<RECT*>(msg->lParam);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST), &info)) return false;
    const QRect area(info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                     info.rcWork.bottom - info.rcWork.top);
    const QRect moved(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    const QRect snapped = snappedToWorkArea(moved, area);
    rect->left = snapped.left();
    rect->top = snapped.top();
    rect->right = snapped.left() + snapped.width();
    rect->bottom = snapped.top() + snapped.height();
    return false;  // let the system finish the move with the adjusted rectangle
}
#else
bool handleNativeFrameMessage(void*, qintptr*) { return false; }
#endif
