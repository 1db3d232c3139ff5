#include "QDIssuesController.h"

#include "foundation/Paths.h"

#include <QFile>

#include <csignal>
#include <optional>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace velora {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Filled before the handlers are installed; the handler only reads it.
char markerFile[4096];

// Writes a non-negative number in decimal; async-signal-safe.
void writeNumber(int fd, long long value)
{
    char digits[24];
    int length = 0;
    do {
        digits[sizeof digits - 1 - length++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && length < int(sizeof digits));
    [[maybe_unused]] const ssize_t written = ::write(fd, digits + sizeof digits - length, std::size_t(length));
}

// Leaves "<signal> <seconds since 1970>" in the marker, then lets the signal end the process as
// it would have. Only async-signal-safe calls here.
void leaveMarker(int signal)
{
    const int fd = ::open(markerFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeNumber(fd, signal);
        [[maybe_unused]] const ssize_t space = ::write(fd, " ", 1);
        writeNumber(fd, static_cast<long long>(std::time(nullptr)));
        ::close(fd);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

std::optional<QDIssue> readMarker(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool signalRead = false;
    bool timeRead = false;
    const int signal = fields.value(0).toInt(&signalRead);
    const qint64 seconds = fields.value(1).toLongLong(&timeRead);
    // A marker cut short by the crash still tells that the run failed.
    return QDIssue{signalRead ? signal : 0, timeRead ? Date::fromSeconds(double(seconds)) : Date::now()};
}

} // namespace

QDIssuesController& QDIssuesController::shared()
{
    static QDIssuesController controller;
    return controller;
}

QString QDIssuesController::markerPath()
{
    return paths::stateDir() + QStringLiteral("/issue-marker");
}

void QDIssuesController::setup(QDIssuesControllerDelegate* delegate, bool reportingUnhandledIssues)
{
    delegate_ = delegate;
    if (reportingUnhandledIssues && !handlersInstalled_) {
        const QByteArray path = QFile::encodeName(markerPath());
        if (std::size_t(path.size()) < sizeof markerFile) {
            std::memcpy(markerFile, path.constData(), std::size_t(path.size()) + 1);
            struct sigaction action {};
            action.sa_handler = leaveMarker;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            for (const int signal : fatalSignals)
                ::sigaction(signal, &action, nullptr);
            handlersInstalled_ = true;
        }
    }
    offerMarker();
}

void QDIssuesController::offerMarker()
{
    const QString path = markerPath();
    const auto issue = readMarker(path);
    if (!issue)
        return;
    // Offered once: the marker goes whatever the delegate answers.
    QFile::remove(path);
    if (delegate_)
        delegate_->controller(*this, *issue);
}

} // namespace velora
