#include "rx/qt/MainScheduler.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run offscreen unless the test program is made for a real X display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    velora::rx::installMainSchedulers();
    return RUN_ALL_TESTS();
}
