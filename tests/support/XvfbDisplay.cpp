#include "XvfbDisplay.h"

#include "StopProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>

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
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(server, QStringList{QStringLiteral(":%1").arg(number)} + arguments);
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        waitUntil([&] { return QFile::exists(socket) || process->state() == QProcess::NotRunning; });
        if (process->state() == QProcess::Running && QFile::exists(socket)) {
            name_ = QStringLiteral(":%1").arg(number);
            server_ = std::move(process);
        } else {
            stopProcess(*process);
        }
    }
}

XvfbDisplay::~XvfbDisplay()
{
    if (server_)
        stopProcess(*server_);
}

} // namespace velora::test
