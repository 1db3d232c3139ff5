#include "SystemInfo.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace velora {

QString appVersion() { return QStringLiteral(VELORA_APP_VERSION); }

QString bundleName() { return QStringLiteral(VELORA_BUNDLE_NAME); }

QString versionTriple(const QString& version)
{
    static const QRegularExpression numbers(QStringLiteral(R"(^(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
    const auto match = numbers.match(version);
    if (!match.hasMatch())
        return {};
    QStringList parts;
    for (int i = 1; i <= 3; ++i)
        parts << QString::number(match.captured(i).toULongLong());
    return parts.join(QLatin1Char('.'));
}

QString osVersion()
{
    // Distributions without a release number (testing, rolling ones) fall back to the kernel's.
    const QString release = versionTriple(QSysInfo::productVersion());
    return release.isEmpty() ? versionTriple(QSysInfo::kernelVersion()) : release;
}

QString preferredLanguage(const QStringList& languages)
{
    return languages.mid(0, 3).join(QLatin1Char(','));
}

QStringList userLanguages(const QStringList& uiLanguages)
{
    QStringList chosen;
    QStringList seen;
    for (const QString& tag : uiLanguages) {
        const QString language = tag.section(QLatin1Char('-'), 0, 0);
        if (tag == QLatin1String("C") || seen.contains(language))
            continue;
        seen << language;
        chosen << tag;
    }
    return chosen;
}

QString preferredLanguage()
{
    return preferredLanguage(userLanguages(QLocale::system().uiLanguages()));
}

QString userName()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace velora
