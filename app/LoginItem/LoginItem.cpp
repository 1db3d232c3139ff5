/*
 * Turns launch at login on and off by writing, hiding or removing a desktop entry, and reads the
 * state back from the same files. The class holds only the identifier and program path, so the
 * files are the sole record and outside edits show at the next read. An entry counts as the
 * program's own only when its label key holds the identifier; a user entry failing that test is
 * left untouched. Failures are logged and not returned, so a caller learns the outcome by calling
 * enable() again.
 */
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

// An entry that could not be read or parsed counts as foreign, which keeps setEnable from
// overwriting or deleting it.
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

// Whether the first entry named `fileName` in `folders` starts the program at login: the first
// of that name hides the later ones, whatever it says.
bool enabledIn(const QStringList& folders, const QString& fileName, const QString& label)
{
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path))
            continue;
        const auto entry = readEntry(path);
        // A missing Hidden key reads as an empty string, which is neither true nor false, so the
        // entry is not taken as hidden.
        if (!isOurs(entry, label) || boolean(entry->value(QStringLiteral("Hidden"))) == true)
            return false;
        // The enabled key must say exactly "true"; when it is absent the entry reads as off.
        return boolean(entry->value(enabledKey)).value_or(false);
    }
    return false;
}

bool write(const QString& folder, const QString& path, const QString& text)
{
    // The order matters: the folder must exist before the file opens. QSaveFile replaces the
    // target only at commit, so a failed write leaves the former entry whole.
    QSaveFile file(path);
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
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
    // The identifier is tested first because fileName() dereferences it.
    return bundleIdentifier_ && enabledIn(autostart::autostartFolders(), fileName(), *bundleIdentifier_);
}

QString LoginItem::fileName() const
{
    return *bundleIdentifier_ + QStringLiteral(".desktop");
}

void LoginItem::setEnable(bool enable)
{
    if (!bundleIdentifier_) {
        console(QStringLiteral("Failed to get bundle identifier"));
        return;
    }
    const QStringList folders = autostart::autostartFolders();
    const QString& folder = folders.constFirst();
    const QString path = folder + QLatin1Char('/') + fileName();
    const bool exists = QFileInfo::exists(path);
    const QString header = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velora\n");
    const QString label = QStringLiteral("%1=%2\n").arg(labelKey, *bundleIdentifier_);
    bool done = false;
    // Covers switching on as well as off: a foreign entry of this name blocks both, and only the
    // log tells.
    if (exists && !isOurs(readEntry(path), *bundleIdentifier_)) {
        done = false;
    } else if (!enable && enabledIn(folders.mid(1), fileName(), *bundleIdentifier_)) {
        // A system-wide entry goes on starting us unless the user's own entry hides it.
        done = write(folder, path, header + QStringLiteral("Hidden=true\n") + label);
    } else if (!enable) {
        // With no entry there is nothing to switch off, which counts as success.
        done = !exists || QFile::remove(path);
    } else {
        const QString program =
            programPath_.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath() : programPath_;
        // Both values go into a single arg() call, which replaces the markers in one pass. With
        // chained calls, a %2 inside the program path could be taken for the second marker.
        done = write(folder, path,
                     header + QStringLiteral("Exec=%1\n%2=true\n")
                                  .arg(autostart::execValue({program, loginItemArgument}), enabledKey) +
                         label);
    }
    if (!done)
        console(QStringLiteral("SMLoginItemSetEnabled failed."));
}

} // namespace velora
