/*
 * Keeps a numbered list of player commands that are still to be made and mirrors it in a JSON
 * file, so that they outlast a quit. The constructor loads what an earlier run left, add() appends
 * a command and returns its number, and settle() takes numbers back out once they are dealt with.
 * Both rewrite the file under the mutex that guards the list. The numbers are not written, so they
 * hold for one run only.
 */
#include "player/PendingChanges.h"

#include "data/Storage/StoreConfiguration.h"
#include "foundation/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

// More than any number of changes a quit can leave.
constexpr qint64 maxFileSize = 1024 * 1024;

// JSON null keeps "no value" apart from false. likedOf() reads whatever is not a boolean, a
// missing field included, back as nullopt.
QJsonValue likedValue(std::optional<bool> liked)
{
    return liked ? QJsonValue(*liked) : QJsonValue(QJsonValue::Null);
}

std::optional<bool> likedOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("liked"));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// Gives nullopt for a command that is not to be kept, which is what keeps() reports. The change
// and field names must match those decode() looks for, or a file written here is refused at the
// next start.
std::optional<QJsonObject> encode(const Command& command)
{
    const auto object = [](const char* change, std::initializer_list<std::pair<QString, QJsonValue>> fields, const QVariantMap& meta) {
        QJsonObject json{{QStringLiteral("change"), QLatin1String(change)}, {QStringLiteral("meta"), QJsonObject::fromVariantMap(meta)}};
        for (const auto& [name, value] : fields)
            json.insert(name, value);
        return json;
    };
    const QString dsp = QStringLiteral("dspId"), cln = QStringLiteral("clnId"), img = QStringLiteral("imgId"),
                  liked = QStringLiteral("liked");
    if (const auto* set = std::get_if<command::Set>(&command))
        return object("set", {{dsp, set->dspId}, {cln, set->clnId}, {img, set->imgId}}, set->meta);
    if (const auto* append = std::get_if<command::AppendPlural>(&command))
        return object("appendPlural", {{cln, append->clnId}, {liked, likedValue(append->liked)}}, append->meta);
    if (const auto* remove = std::get_if<command::RemovePlural>(&command))
        return object("removePlural", {{cln, remove->clnId}, {liked, likedValue(remove->liked)}}, remove->meta);
    if (const auto* append = std::get_if<command::AppendSingle>(&command))
        return object("appendSingle", {{cln, append->clnId}, {img, append->imgId}}, append->meta);
    if (const auto* remove = std::get_if<command::RemoveSingle>(&command))
        return object("removeSingle", {{cln, remove->clnId}, {img, remove->imgId}}, remove->meta);
    const QString mode = QStringLiteral("mode");
    if (const auto* rotate = std::get_if<command::UpdateRotateMode>(&command))
        return object("rotateMode", {{mode, rotate->mode.toJSON()}}, {});
    if (const auto* player = std::get_if<command::UpdatePlayerMode>(&command))
        return object("playerMode", {{mode, player->mode.toJSON()}}, {});
    if (const auto* interval = std::get_if<command::UpdateRotateInterval>(&command))
        return object("rotateInterval", {{QStringLiteral("seconds"), interval->seconds}}, {});
    return std::nullopt;
}

// Missing ids come out as empty strings and are accepted. An unknown change, a mode that does not
// parse or an unusable interval gives nullopt, on which read() refuses the whole file.
std::optional<Command> decode(const QJsonObject& json)
{
    const QString change = json.value(QStringLiteral("change")).toString();
    const QString dspId = json.value(QStringLiteral("dspId")).toString();
    const QString clnId = json.value(QStringLiteral("clnId")).toString();
    const QString imgId = json.value(QStringLiteral("imgId")).toString();
    const QVariantMap meta = json.value(QStringLiteral("meta")).toObject().toVariantMap();
    if (change == QLatin1String("set"))
        return command::Set{dspId, clnId, imgId, meta};
    if (change == QLatin1String("appendPlural"))
        return command::AppendPlural{clnId, likedOf(json), meta};
    if (change == QLatin1String("removePlural"))
        return command::RemovePlural{clnId, likedOf(json), meta};
    if (change == QLatin1String("appendSingle"))
        return command::AppendSingle{clnId, imgId, meta};
    if (change == QLatin1String("removeSingle"))
        return command::RemoveSingle{clnId, imgId, meta};
    const QJsonObject mode = json.value(QStringLiteral("mode")).toObject();
    if (change == QLatin1String("rotateMode")) {
        if (const auto rotate = RotateMode::fromJSON(mode))
            return command::UpdateRotateMode{*rotate};
    } else if (change == QLatin1String("playerMode")) {
        if (const auto player = PlayerMode::fromJSON(mode))
            return command::UpdatePlayerMode{*player};
    } else if (change == QLatin1String("rotateInterval")) {
        // NaN as the default makes a missing or non-numeric "seconds" fail the test instead of
        // passing as an interval of 0.
        if (const double seconds = json.value(QStringLiteral("seconds")).toDouble(qQNaN()); std::isfinite(seconds))
            return command::UpdateRotateInterval{seconds};
    }
    return std::nullopt;
}

// The changes in the file at `path`; none where there is no file. A file that is not this
// user's alone, too large or not one this class wrote is said and read as none.
std::vector<Command> read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    const auto refuse = [&](const QString& why) {
        console(QStringLiteral("The player's changes kept in %1 are not made: %2").arg(path, why));
        return std::vector<Command>{};
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Asked of the open handle, not the path, so the file examined is the one read below. The mask
    // 077 covers the group and other bits: 0600 leaves 0 and passes, 0644 leaves 044 and is
    // refused.
    struct stat info = {};
    if (::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return refuse(QStringLiteral("the file is not this user's alone"));
    // Tested before readAll() so that an oversized file is not taken into memory; one of exactly
    // 1048576 bytes is still read.
    if (info.st_size > maxFileSize)
        return refuse(QStringLiteral("the file is larger than any the program writes"));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // An empty file or broken JSON parses to a null document and ends here too.
    if (!document.isArray())
        return refuse(QStringLiteral("the file is not one the program wrote"));
    std::vector<Command> commands;
    for (const QJsonValue& value : document.array()) {
        const auto command = decode(value.toObject());
        // One bad entry discards the ones already decoded as well. An element that is not an
        // object becomes an empty one, has no change name and fails the same way.
        if (!command)
            return refuse(QStringLiteral("the file is not one the program wrote"));
        commands.push_back(*command);
    }
    return commands;
}

} // namespace

PendingChanges::PendingChanges(QString path) : path_(std::move(path))
{
    for (auto& command : read(path_))
        entries_.emplace_back(next_++, std::move(command));
    // Divides earlier entries from this run's: if three changes are read and numbering starts at
    // n, they get n to n+2 and firstOwn_ becomes n+3.
    firstOwn_ = next_;
}

QString PendingChanges::defaultPath()
{
    // Placed in the directory of the default store's database file.
    const QFileInfo store(store::Database::filePath(defaultStoreConfiguration()));
    return store.absolutePath() + QStringLiteral("/player-changes.json");
}

// To be asked before add(): save() dereferences the encoding of every entry without a test, so a
// command for which this is false must not enter the list.
bool PendingChanges::keeps(const Command& command)
{
    return encode(command).has_value();
}

std::uint64_t PendingChanges::add(const Command& command)
{
    const std::lock_guard lock(mutex_);
    entries_.emplace_back(next_, command);
    save();
    // The number returned is the one stored above, since next_ moves on only afterwards and the
    // lock is still held. By now the attempt to write the file has been made.
    return next_++;
}

// Numbers that are unknown or already settled are ignored, and the file is rewritten only if an
// entry went. With entries 4 and 5, settling 4 and 9 leaves 5 and saves once; settling 4 again
// writes nothing.
void PendingChanges::settle(const std::vector<std::uint64_t>& numbers)
{
    if (numbers.empty())
        return;
    const std::lock_guard lock(mutex_);
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& entry) { return std::find(numbers.begin(), numbers.end(), entry.first) != numbers.end(); });
    if (entries_.size() != before)
        save();
}

// The changes read at construction that have not been settled since, in their file order.
std::vector<PendingChanges::Entry> PendingChanges::kept() const
{
    const std::lock_guard lock(mutex_);
    std::vector<Entry> earlier;
    for (const auto& entry : entries_)
        if (entry.first < firstOwn_)
            earlier.push_back(entry);
    return earlier;
}

std::vector<PendingChanges::Entry> PendingChanges::all() const
{
    // The copy is made under the lock, so the caller can walk it while other threads add or
    // settle.
    const std::lock_guard lock(mutex_);
    return entries_;
}

// Replaced whole, through a file beside it that is renamed over it once it is on the disk: a
// crash at any moment leaves the old list or the new one.
void PendingChanges::save()
{
    // An empty list is stored as no file at all, which read() takes as no changes. Callers hold
    // the mutex.
    if (entries_.empty()) {
        if (QFile::exists(path_) && !QFile::remove(path_))
            console(QStringLiteral("The player's changes made could not be removed from %1").arg(path_));
        return;
    }
    QJsonArray list;
    for (const auto& [number, command] : entries_)
        list.append(*encode(command));
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    // The order matters. Permissions are narrowed before any content is written, and read() would
    // refuse wider ones. flush() hands Qt's buffer to the system, as fsync() can only push out
    // what has arrived there, and commit() renames last. A step that fails stops the chain, and
    // without a commit the previous file stays.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(QJsonDocument(list).toJson(QJsonDocument::Compact)) >= 0 && file.flush() &&
                       ::fsync(file.handle()) == 0 && file.commit();
    // A failure is only logged. The entries stay in memory, and the next add() or effective
    // settle() tries to write the whole list again.
    if (!saved)
        console(QStringLiteral("The player's changes waiting to be made could not be kept in %1 (%2): a quit before they are "
                               "made loses them").arg(path_, file.errorString()));
}

} // namespace velora
