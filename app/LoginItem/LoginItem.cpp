#include "LoginItem.h"

#include "AutostartEntry.h"
#include "ServiceManagementKeys.h"

#include "foundation/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velora {

namespace {

// Our entries name their login item under this key, as a launch job names its label.
const QString labelKey = QStringLiteral("X-Velora-") + ServiceManagementKeys::label;
// The key that says whether an autostart entry runs: what a launch job's "OnDemand" says.
const QString enabledKey = QStringLiteral("X-GNOME-Autostart-enabled");

std::optional<QMap<QString, QString>> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return autostart::parseDesktopEntry(QString::fromUtf8(file.readAll()));
}

bool isOurs(const std::optional<QMap<QString, QString>>& entry, const QString& label)
{
    return entry && entry->value(labelKey) == label;
}

std::optional<bool> boolean(const QString& value)
{
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

const QString LoginItem::mainBundleIdentifier = QStringLiteral("com.oxlune.Velora");
const QString LoginItem::loginItemArgument = QStringLiteral("--login-item");

LoginItem::LoginItem(std::optional<QString> mainIdentifier, QString programPath)
    : bundleIdentifier_(mainIdentifier && !mainIdentifier->isEmpty()
                            ? std::optional<QString>(*mainIdentifier + QStringLiteral(".LoginItem"))
                            : std::nullopt)
    , programPath_(std::move(programPath))
{
}

bool LoginItem::enable() const
{
    if (!bundleIdentifier_)
        return false;
    const QString fileName = *bundleIdentifier_ + QStringLiteral(".desktop");
    for (const QString& folder : autostart::autostartFolders()) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path))
            continue;
        // The first entry of that name hides the later ones, whatever it says.
        const auto entry = readEntry(path);
        if (!isOurs(entry, *bundleIdentifier_) || boolean(entry->value(QStringLiteral("Hidden"))) == true)
            return false;
        return boolean(entry->value(enabledKey)).value_or(false);
    }
    return false;
}

void LoginItem::setEnable(bool enable)
{
    if (!bundleIdentifier_) {
        console(QStringLiteral("Failed to get bundle identifier"));
        return;
    }
    const QString folder = autostart::autostartFolders().constFirst();
    const QString path = folder + QLatin1Char('/') + *bundleIdentifier_ + QStringLiteral(".desktop");
    const bool exists = QFileInfo::exists(path);
    bool done = false;
    if (exists && !isOurs(readEntry(path), *bundleIdentifier_)) {
        done = false;
    } else if (!enable) {
        done = !exists || QFile::remove(path);
    } else {
        const QString program =
            programPath_.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath() : programPath_;
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velora\nExec=%1\n%2=true\n%3=%4\n")
                                 .arg(autostart::execValue({program, loginItemArgument}), enabledKey, labelKey,
                                      *bundleIdentifier_);
        QSaveFile file(path);
        done = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
    }
    if (!done)
        console(QStringLiteral("SMLoginItemSetEnabled failed."));
}

} // namespace velora
