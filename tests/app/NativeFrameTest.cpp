// The window's own handling of the frame messages on a real native window:
// the edges are no sizing grips, maximizing works, and a move snaps to the
// work area's edges.

#include <QTest>
#include <gtest/gtest.h>

#include "testsupport/Wine.h"

#include <windows.h>

#include "AppTestSupport.h"

namespace {

class NativeFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::runningUnderWine() && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "Wine without an X display has no display driver for native windows";
        fixture.open();
        fixture.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.window.get()));
        hwnd = reinterpret_cast<HWND>(fixture.window->winId());
    }

    RECT windowRect() const {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return rect;
    }

    LRESULT hitTest(int x, int y) const {
        return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    }

    RECT workArea() const {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcWork;
    }

    WindowFixture fixture;
    HWND hwnd = nullptr;
};

TEST_F(NativeFrame, EdgesAndCornersAnswerAsPlainBorderNotAsSizingGrips) {
    const RECT r = windowRect();
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const struct {
        const char* where;
        POINT point;
    } edges[] = {
        {"left", {r.left, midY}},           {"right", {r.right - 1, midY}},
        {"bottom", {midX, r.bottom - 1}},   {"top", {midX, r.top}},
        {"top left", {r.left, r.top}},      {"top right", {r.right - 1, r.top}},
        {"bottom left", {r.left, r.bottom - 1}}, {"bottom right", {r.right - 1, r.bottom - 1}},
    };
    for (const auto& edge : edges) {
        const LRESULT hit = hitTest(edge.point.x, edge.point.y);
        EXPECT_TRUE(hit == HTBORDER || hit == HTCAPTION || hit == HTSYSMENU || hit == HTCLOSE)
            << edge.where << ": " << hit;
    }
    // The caption still moves the window and the client area stays the client's.
    POINT client{fixture.window->width() / 2, fixture.window->height() / 2};
    ClientToScreen(hwnd, &client);
    EXPECT_EQ(hitTest(client.x, client.y), HTCLIENT);
    // The style keeps the sizing frame and the maximize box: maximizing is wanted.
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
}

TEST_F(NativeFrame, MaximizeFillsTheWorkAreaAndRestoreBringsBackTheDesignedSize) {
    const RECT before = windowRect();
    ShowWindow(hwnd, SW_MAXIMIZE);
    QTest::qWait(50);
    EXPECT_TRUE(IsZoomed(hwnd));
    const RECT maximized = windowRect();
    const RECT area = workArea();
    EXPECT_GE(maximized.right - maximized.left, area.right - area.left);
    EXPECT_GE(maximized.bottom - maximized.top, area.bottom - area.top);

    ShowWindow(hwnd, SW_RESTORE);
    QTest::qWait(50);
    const RECT restored = windowRect();
    EXPECT_EQ(restored.right - restored.left, before.right - before.left);
    EXPECT_EQ(restored.bottom - restored.top, before.bottom - before.top);
    EXPECT_EQ(fixture.window->size(), QSize(592, 544));
}

TEST_F(NativeFrame, AMoveNearAWorkAreaEdgeSnapsOntoIt) {
    const RECT area = workArea();
    const RECT r = windowRect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    const struct {
        POINT proposed;
        POINT landed;
    } moves[] = {
        {{area.left + 9, area.top + 200}, {area.left, area.top + 200}},
        {{area.left + 10, area.top + 200}, {area.left + 10, area.top + 200}},
        {{area.left + 300, area.top - 9}, {area.left + 300, area.top}},
        {{area.right - width - 5, area.bottom - height + 4}, {area.right - width, area.bottom - height}},
    };
    for (const auto& move : moves) {
        RECT rect{move.proposed.x, move.proposed.y, move.proposed.x + width, move.proposed.y + height};
        SendMessageW(hwnd, WM_MOVING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&rect));
        EXPECT_EQ(rect.left, move.landed.x) << move.proposed.x << "," << move.proposed.y;
        EXPECT_EQ(rect.top, move.landed.y) << move.proposed.x << "," << move.proposed.y;
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_EQ(rect.bottom - rect.top, height);
    }
}

}  // namespace
