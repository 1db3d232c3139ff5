/*
 * Works out the catalogue's address afresh on each call to target(): an acceptable
 * VELORA_CATALOGUE_URL comes first, then the address in the recorded file, then the built-in
 * default. A candidate that is present but refused gives way to the next one, and the refusal goes
 * through reportOnce. The share and login addresses are made by appending to the chosen base.
 */
#include "VeloraConst.h"

#include "foundation/ConsoleLatch.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/Paths.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

// The addresses are read at every use; a refused one is reported once, not at every read.
void reportOnce(const QString& refused, const QString& line)
{
    // Static, so it outlives the call; the file and the environment variable both report through
    // this one latch.
    static ConsoleLatch reported;
    reported.fail(line, refused);
}

// A file read only when it is a regular file of this user that no one else can write, through
// the descriptor that was checked.
struct OwnFile {
    // Stays true when the file is there but cannot be opened, so only a missing file passes
    // without a report.
    bool exists = false;
    bool trusted = false;
    QByteArray text;
    QString refusal; // why it is not trusted
};

OwnFile readOwnFile(const QString& path)
{
    OwnFile result;
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a FIFO without a writer
    // from hanging the open before its type can be checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return result;
    result.exists = true;
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        result.refusal = QStringLiteral("cannot be opened as a file (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
    } else if (!S_ISREG(status.st_mode) || status.st_size > 4096) {
        result.refusal = QStringLiteral("is not a small regular file");
    } else if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // For example, mode 0644 has neither write bit and passes, while 0664 is refused and shown
        // as 0664 by the octal format.
        result.refusal = QStringLiteral("is not the user's own or others may change it (owner %1, mode %2)")
                             .arg(status.st_uid)
                             .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    } else {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // The QFile now closes the descriptor, so this path returns before the ::close below.
            result.trusted = true;
            result.text = file.readAll();
            return result;
        }
        result.refusal = QStringLiteral("cannot be read");
    }
    if (fd >= 0)
        ::close(fd);
    return result;
}

} // namespace

QUrl VeloraConst::defaultBaseUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8470/"));
}

QString VeloraConst::recordedAddressFile()
{
    return paths::dataDir() + QStringLiteral("/catalogue-address");
}

QUrl VeloraConst::localBaseUrl()
{
    const QString path = recordedAddressFile();
    const OwnFile file = readOwnFile(path);
    if (!file.exists)
        return defaultBaseUrl();
    // The trim drops a trailing newline; an empty file gives an empty URL, whose missing scheme is
    // refused below.
    const QUrl recorded(QString::fromUtf8(file.text.trimmed()), QUrl::StrictMode);
    QString refusal = file.refusal;
    // port() is -1 when the address names none, so the file must state its port even when it is
    // 80.
    if (file.trusted && (recorded.scheme() != QLatin1String("http") || !isSecureOrLocal(recorded) || recorded.port() <= 0))
        refusal = QStringLiteral("names no plain http address of this computer");
    // The service's paths are appended to the address: a query or fragment would end up inside them.
    else if (file.trusted && (recorded.hasQuery() || recorded.hasFragment()))
        refusal = QStringLiteral("names an address with a query or fragment");
    if (refusal.isEmpty())
        return recorded;
    const QString line = QStringLiteral("%1 %2; the catalogue at %3 is used").arg(path, refusal, defaultBaseUrl().toString());
    reportOnce(line + QString::fromUtf8(file.text), line);
    return defaultBaseUrl();
}

ApiTarget VeloraConst::target()
{
    const QString value = qEnvironmentVariable("VELORA_CATALOGUE_URL");
    QUrl base = QUrl(value, QUrl::StrictMode);
    // A host is required because "localhost:8470" parses as scheme localhost with path 8470; it
    // has no host, so the local address is used.
    const bool web = base.isValid() && !base.host().isEmpty() &&
                     (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"));
    const bool custom = web && isSecureOrLocal(base);
    if (!custom) {
        base = localBaseUrl();
        if (web)
            reportOnce(value, QStringLiteral("VELORA_CATALOGUE_URL names plain http to another computer, where the "
                                             "account token would travel unencrypted; the catalogue at %1 is used")
                                  .arg(base.toString()));
        else if (!value.isEmpty())
            reportOnce(value, QStringLiteral("VELORA_CATALOGUE_URL is not an http or https URL; the catalogue at %1 is used")
                                  .arg(base.toString()));
    }
    // A path /api becomes /api/, so the share address ends in /api/share and not in /apishare.
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    const QString text = base.toString();
    return {custom ? QStringLiteral("custom") : QStringLiteral("local"), base, text + QStringLiteral("share"),
            text + QStringLiteral("account")};
}

} // namespace velora
