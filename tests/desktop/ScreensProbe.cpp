// Lists the monitors of the display it runs on, one line each ("monitor <key> <X screen>"), then
// sets a picture of one colour on each through the X11 root backend, the colours in the order of
// the arguments after the first (a folder for the pictures), and says "set <key> <true|false>
// <the picture the backend believes shown>".
// With "follow" as its only argument it runs as the program does, a root backend included, and
// says "seen <width>x<height>" (the first monitor's size) each time the screens' changes tell of
// one, until its standard input ends.
#include "desktop/Monitor.h"
#include "desktop/ScreenChanges.h"
#include "desktop/X11RootBackend.h"
#include "rx/DisposeBag.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace velora::desktop;

namespace {

int follow(QGuiApplication& application)
{
    X11RootBackend backend;
    velora::rx::DisposeBag bag;
    monitorChanges()
        .subscribe([](velora::rx::Unit) {
            const QList<Monitor> now = monitors();
            const QSize size = now.isEmpty() ? QSize() : now.front().geometry.size();
            std::printf("seen %dx%d\n", size.width(), size.height());
            std::fflush(stdout);
        })
        .disposed(bag);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            application.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "follow")
        return follow(application);
    if (argc < 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QList<Monitor> shown = monitors();
    for (const Monitor& monitor : shown)
        std::printf("monitor %s %d\n", qPrintable(monitor.key), monitor.xScreen);
    X11RootBackend backend;
    for (qsizetype i = 0; i < shown.size() && i + 2 < argc; ++i) {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(QColor(QString::fromLatin1(argv[i + 2])));
        const QString file = folder.filePath(QStringLiteral("picture-%1.png").arg(i));
        picture.save(file);
        const bool set = backend.setPicture(shown[i], file, nullptr);
        std::printf("set %s %s %s\n", qPrintable(shown[i].key), set ? "true" : "false",
                    qPrintable(backend.currentPicture(shown[i]).value_or(QStringLiteral("-"))));
    }
    return 0;
}
