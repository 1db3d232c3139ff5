// A program that claims the single instance: "hold" keeps the claim until a later start asks
// for it, printing "activated" and the startup id given then; "start" is a later start, ending 0
// once it asked, with the startup id that follows the folder if any. Either ends 4 with the
// reason when it cannot tell whether another copy runs.
#include "Shell/SingleInstance.h"
#include "foundation/Error.h"
#include "rx/qt/MainScheduler.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    velora::rx::installMainSchedulers();
    if (argc != 3 && argc != 4)
        return 2;
    const QString startupId = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool hold = qstrcmp(argv[1], "hold") == 0;
    std::unique_ptr<velora::SingleInstance> instance;
    try {
        instance = velora::SingleInstance::claim(
            [](const QString& id) {
                std::printf("activated %s\n", qPrintable(id));
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            QString::fromLocal8Bit(argv[2]), [startupId] { return startupId; });
    } catch (const velora::Error& error) {
        std::puts(error.what());
        return 4;
    }
    if (!instance)
        return 0;
    if (!hold)
        return 3;
    std::puts("first");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
