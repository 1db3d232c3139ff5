/*
 * Writes JSON lines to a local file from a private serial queue. The caller's thread stamps and
 * serialises each entry, and the queue then rotates the file if needed, opens it and appends the
 * bytes. File work happens only on that queue, one line at a time, which is why it needs no lock.
 */
#include "AnalyticsLog.h"

#include "foundation/Console.h"
#include "foundation/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

QString AnalyticsLog::defaultPath() { return paths::stateDir() + QStringLiteral("/analytics.jsonl"); }

AnalyticsLog::AnalyticsLog(QString path) : path_(std::move(path)) {}

void AnalyticsLog::append(const QJsonObject& body)
{
    // The time is taken here, not on the queue, so a slow disk does not shift it.
    const QJsonObject entry{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                            {QStringLiteral("body"), body}};
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line.append('\n');
    queue_.async([this, line = std::move(line)] { write(line); });
}

void AnalyticsLog::waitUntilWritten()
{
    // The empty block gets its turn only after the writes queued before it.
    queue_.sync([] {});
}

void AnalyticsLog::write(const QByteArray& line)
{
    const QByteArray file = QFile::encodeName(path_);
    struct stat info {};
    // At 1048500 bytes, a 76-byte line still fits exactly, while a 77-byte line rotates first. An
    // empty file never rotates, even for an oversized line.
    if (::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size + line.size() > rotationSize)
        rotate();

    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::fchmod(fd, 0600);
    const off_t start = ::lseek(fd, 0, SEEK_END);
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported.
            const int error = n < 0 ? errno : ENOSPC;
            // Take back the part that made it, so no reader sees half a line.
            if (written > 0 && start >= 0)
                (void)::ftruncate(fd, start);
            ::close(fd);
            reportFailure(QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
        written += n;
    }
    ::close(fd);
}

void AnalyticsLog::rotate()
{
    // ".1" must move away first, or the second rename would replace it. An existing ".2" is
    // overwritten.
    const QString first = path_ + QStringLiteral(".1");
    const QString second = path_ + QStringLiteral(".2");
    ::rename(QFile::encodeName(first).constData(), QFile::encodeName(second).constData());
    ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(first).constData());
}

void AnalyticsLog::reportFailure(const QString& reason)
{
    if (!reported_.exchange(true))
        console(QStringLiteral("Cannot write the analytics log %1: %2").arg(path_, reason));
}

} // namespace velora
