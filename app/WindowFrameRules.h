#pragma once
#include <QRect>
#include <QtGlobal>

// Screen-edge snapping while the operator drags the window: an outer edge that
// comes closer than snapDistance to the matching edge of its monitor's work
// area is moved onto it by moving the whole window.
inline constexpr int snapDistance = 10;

// The window's outer rectangle after snapping against a work area.
QRect snappedToWorkArea(const QRect& window, const QRect& workArea, int distance = snapDistance);

// On Windows the window handles the frame's own messages through this, from
// its nativeEvent(): it snaps while it moves, and its edges offer no resizing
// by dragging (maximizing still works). True when the message is answered,
// with its result set. Qt sends the moving and sizing messages to the
// window's own nativeEvent() only, never to an application-wide filter.
// Elsewhere moving and the frame belong to the window manager, and the window
// itself restores its size after a drag (see TForm1): always false.
bool handleNativeFrameMessage(void* message, qintptr* result);
