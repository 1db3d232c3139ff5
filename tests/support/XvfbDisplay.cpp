#include "XvfbDisplay.h"

#include "ChildProcess.h"
#include "StopProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
// Last: Xlib defines macros that clash with Qt's names.
#include <X11/Xlib.h>

namespace velora::test {

namespace {
QStringList serverArguments()
{
    // Without -noreset the server starts afresh when its last client leaves, roots and all.
    return {QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")};
}

QStringList xvfbArguments(const QStringList& screens)
{
    QStringList arguments = serverArguments();
    for (qsizetype i = 0; i < screens.size(); ++i)
        arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
    return arguments;
}
// Whether a client's connection to `name` is taken and its setup answered, as a test's first is.
bool answers(const QString& name)
{
    Display* display = XOpenDisplay(name.toLatin1().constData());
    if (display)
        XCloseDisplay(display);
    return display != nullptr;
}

// Whether a live server holds display `number`; a lock a killed server left behind does not count,
// the next server takes it over.
bool lockHolderLives(int number)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    const pid_t holder = lock.readAll().trimmed().toInt();
    return holder > 0 && (::kill(holder, 0) == 0 || errno == EPERM);
}
} // namespace

XvfbDisplay::XvfbDisplay(const QStringList& screens) : XvfbDisplay(QStringLiteral("Xvfb"), xvfbArguments(screens)) {}

std::unique_ptr<XvfbDisplay> XvfbDisplay::nested(const QString& size)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xephyr")).isEmpty())
        return nullptr;
    return std::unique_ptr<XvfbDisplay>(new XvfbDisplay(
        QStringLiteral("Xephyr"), serverArguments() << QStringLiteral("-resizeable") << QStringLiteral("-screen") << size));
}

XvfbDisplay::XvfbDisplay(const QString& program, const QStringList& arguments)
{
    const QString server = QStandardPaths::findExecutable(program);
    if (server.isEmpty())
        return;
    for (int number = 68; number < 100 && name_.isEmpty(); ++number) {
        if (lockHolderLives(number))
            continue;
        // A server started by another test at the same moment may hold this number and its
        // socket: ours is the one only once it says, through -displayfd, that it listens there.
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const int writeEnd = ready[1];
        auto process = std::make_unique<ChildProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
        process->start(server, QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                           QString::number(writeEnd)} +
                                   arguments);
        ::close(writeEnd);
        const bool listening = waitUntil(
            [&] {
                pollfd readable{ready[0], POLLIN, 0};
                return ::poll(&readable, 1, 0) > 0 || process->state() == QProcess::NotRunning;
            },
            std::chrono::seconds(30));
        char said[16] = {};
        bool ours = listening && process->state() == QProcess::Running &&
                    ::read(ready[0], said, sizeof said - 1) > 0 && std::atoi(said) == number;
        ::close(ready[0]);
        // Ready for the tests once it serves a client; one that ends first was not ours.
        ours = ours && waitUntil([&] { return process->state() != QProcess::Running || answers(QStringLiteral(":%1").arg(number)); },
                                 std::chrono::seconds(30)) &&
               process->state() == QProcess::Running;
        if (ours) {
            name_ = QStringLiteral(":%1").arg(number);
            server_ = std::move(process);
        } else {
            stopProcess(*process);
        }
    }
}

XvfbDisplay::~XvfbDisplay() = default;

} // namespace velora::test
