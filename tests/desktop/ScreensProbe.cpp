// Lists the monitors of the display it runs on, one line each ("monitor <key> <X screen>"), then
// sets a picture of one colour on each through the X11 root backend, the colours in the order of
// the arguments after the first (a folder for the pictures), and says "set <key> <true|false>
// <the picture the backend believes shown>".
#include "desktop/Monitor.h"
#include "desktop/X11RootBackend.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

using namespace velora::desktop;

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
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
