#include "XvfbDisplay.h"

#include "StopProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>

namespace velora::test {

XvfbDisplay::XvfbDisplay(const QStringList& screens)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty())
        return;
    // Without -noreset the server starts afresh when its last client leaves, roots and all.
    QStringList arguments{QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    for (qsizetype i = 0; i < screens.size(); ++i)
        arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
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
