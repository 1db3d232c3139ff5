#include "JourneyDriver.h"
#include "rx/qt/MainScheduler.h"

#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

// The tests start this same binary as the program under test: "--journey-child <script>" runs the
// program's start-up with a scripted user; anything else runs the tests.
int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--journey-child") == 0)
        return velora::e2e::runJourneyChild(QString::fromLocal8Bit(argv[2]), argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    velora::rx::installMainSchedulers();
    return RUN_ALL_TESTS();
}
