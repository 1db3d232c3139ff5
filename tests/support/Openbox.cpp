#include "support/Openbox.h"

#include "support/StopProcess.h"
#include "support/TestSupport.h"

#include <QStandardPaths>

namespace velora::test {

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("openbox"));
}

} // namespace

bool Openbox::isInstalled()
{
    return !program().isEmpty();
}

Openbox::Openbox(const QString& display, const std::function<bool()>& managed)
{
    if (!isInstalled())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(program(), {QStringLiteral("--sm-disable")});
    running_ = waitUntil(managed, std::chrono::seconds(20));
    if (!running_)
        stopProcess(process_);
}

} // namespace velora::test
