#pragma once
#include <QRect>

class QWidget;

// Screen-edge snapping while the operator drags the window: an outer edge that
// comes closer than snapDistance to the matching edge of its monitor's work
// area is moved onto it by moving the whole window.
inline constexpr int snapDistance = 10;

// The window's outer rectangle after snapping against a work area.
QRect snappedToWorkArea(const QRect& window, const QRect& workArea, int distance = snapDistance);

// On Windows the tool handles the frame's own messages: it snaps while the
// window moves, and its edges offer no resizing by dragging (maximizing still
// works). Elsewhere moving and the frame belong to the window manager, and
// the window itself restores its size after a drag (see TForm1).
void enableNativeFrameRules(QWidget* window);
