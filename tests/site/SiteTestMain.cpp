#include <QApplication>
#include <gtest/gtest.h>

// Window tests need one QApplication for the whole run. They draw offscreen
// unless told otherwise, also when CTest only lists them.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
