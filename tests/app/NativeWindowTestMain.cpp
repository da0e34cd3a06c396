#include <QApplication>
#include <gtest/gtest.h>

// The frame tests need real native windows: the Windows platform, whatever
// the test run asks for the other window tests.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
