#include <gtest/gtest.h>

#include "WindowFrameRules.h"

TEST(ScreenSnap, EdgesCloserThanTenPixelsLandOnTheWorkAreaEdge) {
    const QRect workArea(0, 0, 1920, 1040);  // a taskbar below
    const struct {
        QPoint topLeft;
        QPoint snapped;
    } moves[] = {
        {{9, 300}, {0, 300}},              // left edge 9 px in: snaps
        {{10, 300}, {10, 300}},            // 10 px: stays
        {{-9, 300}, {0, 300}},             // partly off screen by 9 px: snaps back
        {{300, 5}, {300, 0}},              // top edge
        {{1920 - 600 - 9, 300}, {1320, 300}},  // right edge of a 600 px wide window
        {{1920 - 600 - 10, 300}, {1310, 300}},
        {{300, 1040 - 570 + 9}, {300, 470}},   // bottom edge onto the work area, not the screen
        {{4, 1040 - 570 - 3}, {0, 470}},       // a corner snaps on both axes
        {{500, 400}, {500, 400}},
    };
    for (const auto& m : moves) {
        const QRect window(m.topLeft, QSize(600, 570));
        EXPECT_EQ(snappedToWorkArea(window, workArea).topLeft(), m.snapped)
            << m.topLeft.x() << "," << m.topLeft.y();
        EXPECT_EQ(snappedToWorkArea(window, workArea).size(), window.size());
    }
}
