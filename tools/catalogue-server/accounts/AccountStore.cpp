#include "AccountStore.h"

#include "KeptFolder.h"
#include "PasswordHash.h"

#include "foundation/Console.h"
#include "foundation/Error.h"
#include "rx/Schedulers.h"

#include <QFile>
#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::catalogue {

namespace {

// "Vlra": tells this service's file from any other SQLite file.
constexpr int kApplicationId = 0x566c7261;
constexpr int kVersion = 1;

// The file, and the log, index and journal SQLite keeps beside it.
const QString kFileNames[] = {QStringLiteral("accounts.sqlite"), QStringLiteral("accounts.sqlite-wal"),
                              QStringLiteral("accounts.sqlite-shm"), QStringLiteral("accounts.sqlite-journal")};

const char* const kSchema = R"(
CREATE TABLE account (
  id INTEGER PRIMARY KEY,
  listed TEXT UNIQUE,
  token TEXT UNIQUE,
  name TEXT,
  password_hash TEXT
);
CREATE TABLE liked (
  account INTEGER NOT NULL,
  image TEXT NOT NULL,
  PRIMARY KEY (account, image)
) WITHOUT ROWID;
)";

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    Statement& bind(int index, qint64 value)
    {
        if (statement_)
            sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, const QString& text)
    {
        if (statement_) {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
    bool run()
    {
        const bool done = step() == SQLITE_DONE;
        if (statement_)
            sqlite3_reset(statement_);
        return done;
    }
    int type(int column) const { return sqlite3_column_type(statement_, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// `waited`: whether the change waited for the lock, as changes do and folds do not.
QString lockedFault(bool waited = true)
{
    const QString fault = QStringLiteral("another program holds the file locked");
    return waited ? fault + QStringLiteral(" (waited %1 s)").arg(AccountStore::busyWaitMs / 1000) : fault;
}

// A folder SQLite reaches kept files through ("/proc/self/fd/N/"): its path for messages, and
// the descriptors SQLite holds the file and its log by, -1 while it holds none.
struct KeptFiles {
    QString folder;
    std::array<int, 2> held{-1, -1};
};

// The kept folders, and what was refused last on this thread: said in place of SQLite's "unable to open".
std::mutex keptFoldersLock;
std::map<QByteArray, KeptFiles>& keptFolders()
{
    static std::map<QByteArray, KeptFiles> folders;
    return folders;
}
thread_local QString refusedOpen;

using SystemOpen = int (*)(const char*, int, int);
SystemOpen systemOpen = nullptr;
using SystemClose = int (*)(int);
SystemClose systemClose = nullptr;

// The files of a kept folder are judged, and made owner-only, through the very descriptor SQLite
// opened them by: a second descriptor would drop SQLite's locks on the file once closed (the
// system drops every lock a process holds on a file when it closes any descriptor of it), and
// another program of this user would then take itself for the file's last user and remove the
// log the service still writes. A file refused is closed before SQLite uses it.
int judgedOpen(const char* name, int flags, int mode)
{
    const int descriptor = systemOpen(name, flags, mode);
    const char* const slash = std::strrchr(name, '/');
    if (descriptor < 0 || !slash || std::strncmp(name, "/proc/self/fd/", 14) != 0)
        return descriptor;
    const QString fileName = QFile::decodeName(slash + 1);
    if (std::find(std::begin(kFileNames), std::end(kFileNames), fileName) == std::end(kFileNames))
        return descriptor;
    const std::lock_guard lock(keptFoldersLock);
    const auto found = keptFolders().find(QByteArray(name, slash + 1 - name));
    if (found == keptFolders().end())
        return descriptor;
    const QString folder = found->second.folder;
    QString fault = KeptFolder::faultOf(descriptor);
    struct stat info {};
    if (fault.isEmpty() && ::fstat(descriptor, &info) == 0 && (info.st_mode & 0077) != 0 && ::fchmod(descriptor, 0600) != 0)
        fault = QStringLiteral("cannot be made owner-only: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    if (fault.isEmpty()) {
        for (std::size_t i = 0; i < found->second.held.size(); ++i)
            if (fileName == kFileNames[i])
                found->second.held[i] = descriptor;
        return descriptor;
    }
    refusedOpen = folder + fileName + QLatin1Char(' ') + fault;
    ::close(descriptor);
    errno = EACCES;
    return -1;
}

// Forgets a descriptor of a kept file as SQLite closes it, so that a number the system gives
// again is never taken for it.
int heldClose(int descriptor)
{
    {
        const std::lock_guard lock(keptFoldersLock);
        for (auto& [through, files] : keptFolders())
            for (int& held : files.held)
                if (held == descriptor)
                    held = -1;
    }
    return systemClose(descriptor);
}

[[noreturn]] void refuse(const QString& path, const QString& fault)
{
    // A file SQLite was refused is named for what it is.
    if (!refusedOpen.isEmpty())
        throw Error(std::exchange(refusedOpen, {}) + QStringLiteral("; it is left as it is"));
    KeptFolder::refuse(path, fault);
}

// The file and the journal files beside it, checked and made owner-only before SQLite opens any
// of them (another user's, one others may write, or one that is not a plain file of one name may
// hold what someone else put there, and what is done to it would be done elsewhere); all are
// checked before any is changed, and closed before SQLite takes its locks. Whether the file is there.
bool judgedBeforeOpening(const KeptFolder& folder)
{
    std::array<KeptFolder::Descriptor, std::size(kFileNames)> files;
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i] = folder.file(kFileNames[i]);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i])
            folder.makeOwnerOnly(files[i], kFileNames[i]);
    return bool(files[0]);
}

// SQLite's own file system but for two things: a name through /proc/self/fd is kept as it is,
// where SQLite would resolve it to the folder's path, so SQLite opens, makes and removes the
// file, its log, its index and its journal in the folder that was checked, through that folder's
// descriptor, whatever another program does to the folders above it meanwhile; and each of those
// files is judged as it is opened (judgedOpen).
const char* folderFileSystem()
{
    static sqlite3_vfs fileSystem;
    static std::once_flag registered;
    std::call_once(registered, [] {
        fileSystem = *sqlite3_vfs_find(nullptr);
        fileSystem.zName = "velora-kept-folder";
        fileSystem.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* full) {
            if (std::strlen(name) >= std::size_t(size))
                return SQLITE_CANTOPEN;
            std::strcpy(full, name);
            return SQLITE_OK;
        };
        // The system calls are SQLite's own for all its files; the hook passes any other through.
        systemOpen = reinterpret_cast<SystemOpen>(fileSystem.xGetSystemCall(&fileSystem, "open"));
        systemClose = reinterpret_cast<SystemClose>(fileSystem.xGetSystemCall(&fileSystem, "close"));
        fileSystem.xSetSystemCall(&fileSystem, "open", reinterpret_cast<sqlite3_syscall_ptr>(&judgedOpen));
        fileSystem.xSetSystemCall(&fileSystem, "close", reinterpret_cast<sqlite3_syscall_ptr>(&heldClose));
        sqlite3_vfs_register(&fileSystem, 0);
    });
    return fileSystem.zName;
}

} // namespace

const QString AccountStore::fileName = kFileNames[0];

AccountStore::AccountStore(QString path, KeptFolder::Descriptor folder, QByteArray through, sqlite3* db)
    : path_(std::move(path)), folder_(std::move(folder)), through_(std::move(through)), db_(db)
{
}

AccountStore::~AccountStore()
{
    checkpoint_.dispose();
    // The service is stopping: nothing is served meanwhile, but the stop ends when it promised.
    int wait = busyWaitMs;
    if (closeDue_)
        wait = int(std::clamp<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          *closeDue_ - rx::Schedulers::mainAsync()->now()).count(),
                                      0, busyWaitMs));
    if (const QString fault = opened_ ? keepNamed() : QString(); !fault.isEmpty())
        console(QStringLiteral("cannot keep the changes answered in %1: %2").arg(path_, fault));
    sqlite3_busy_timeout(db_, wait);
    // The log folded in whole, so that the file alone holds everything once the service is gone.
    if (opened_ && sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        console(QStringLiteral("cannot fold the log of %1 into it: %2; the log stays beside it and is read at the next start")
                    .arg(path_, (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY ? lockedFault(false) : fault()));
    sqlite3_close_v2(db_);
    const std::lock_guard lock(keptFoldersLock);
    keptFolders().erase(through_);
}

std::unique_ptr<AccountStore> AccountStore::open(const KeptFolder& folder, qsizetype maxMade, qsizetype maxLikes)
{
    const QString path = folder.pathOf(fileName);
    // A descriptor of the store's own, for as long as SQLite names files through it.
    KeptFolder::Descriptor held(::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!held)
        throw Error(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    const QByteArray through = "/proc/self/fd/" + QByteArray::number(held.get()) + '/';
    // Said before anything is made: without it SQLite could open nothing.
    if (struct stat info {}; ::stat(through.constData(), &info) != 0)
        throw Error(QStringLiteral("cannot open %1: the service reaches its files through /proc/self/fd, which cannot be "
                                   "read (%2): /proc must be mounted")
                        .arg(path, QString::fromLocal8Bit(strerror(errno))));
    const bool fresh = !judgedBeforeOpening(folder);
    if (fresh) {
        folder.create(fileName, {}, 0600);
        folder.sync();
    }

    if (beforeSqliteOpens)
        beforeSqliteOpens();
    const QByteArray name = through + QFile::encodeName(fileName);
    sqlite3* db = nullptr;
    refusedOpen.clear();
    {
        // Until the store goes.
        const std::lock_guard lock(keptFoldersLock);
        keptFolders()[through] = KeptFiles{folder.pathOf({}), {-1, -1}};
    }
    const int opened = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                       folderFileSystem());
    std::unique_ptr<AccountStore> store(new AccountStore(path, std::move(held), through, db));
    if (opened != SQLITE_OK) {
        if (fresh && refusedOpen.isEmpty()) {
            store.reset();
            ::unlinkat(folder.descriptor(), QFile::encodeName(fileName).constData(), 0);
            throw Error(QStringLiteral("cannot open %1: %2; the empty file made for it is removed")
                            .arg(path, QString::fromUtf8(sqlite3_errstr(opened))));
        }
        refuse(path, QStringLiteral("cannot be opened: %1").arg(QString::fromUtf8(sqlite3_errstr(opened))));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyWaitMs);
    // A file refused is closed without a byte written to it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const auto fault = [&] { return store->fault(); };
    const auto locked = [&] { return (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY; };

    const auto number = [&](const char* sql) -> std::optional<qint64> {
        Statement statement(db, sql);
        if (statement.step() != SQLITE_ROW)
            return std::nullopt;
        return statement.integer(0);
    };
    const auto application = number("PRAGMA application_id");
    const auto version = number("PRAGMA user_version");
    const auto tables = number("SELECT count(*) FROM sqlite_schema");
    if (!application || !version || !tables)
        refuse(path, locked() ? QStringLiteral("cannot be used: %1").arg(fault())
                     : (sqlite3_errcode(db) & 0xff) == SQLITE_CORRUPT
                         ? QStringLiteral("is damaged: %1").arg(fault())
                         : QStringLiteral("is not a file of this service's accounts: %1").arg(fault()));
    if (*application == 0 && *version == 0 && *tables == 0) {
        // Made just now, or left empty by a start that ended before its first transaction.
        if (!store->exec("PRAGMA journal_mode=WAL") ||
            !store->transaction([&] {
                return store->exec(kSchema) &&
                       store->exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2")
                                       .arg(kApplicationId)
                                       .arg(kVersion)
                                       .toUtf8()
                                       .constData());
            }, Durability::synced))
            throw Error(QStringLiteral("cannot write %1: %2").arg(path, store->told_));
    } else if (*application != kApplicationId) {
        refuse(path, QStringLiteral("is not a file of this service's accounts"));
    } else if (*version != kVersion) {
        refuse(path, QStringLiteral("is of another version (%1) than this service writes (%2)").arg(*version).arg(kVersion));
    }

    {
        Statement check(db, "PRAGMA quick_check");
        QStringList problems;
        for (int step = check.step(); step == SQLITE_ROW; step = check.step())
            if (check.text(0) != QLatin1String("ok"))
                problems << check.text(0);
        if (!check.ok() || !problems.isEmpty())
            refuse(path, QStringLiteral("is damaged: %1").arg(problems.isEmpty() ? fault() : problems.join(QStringLiteral("; "))));
    }

    const auto made = number("SELECT count(*) FROM account WHERE listed IS NULL");
    if (!made)
        refuse(path, QStringLiteral("is not a file of this service's accounts: %1").arg(fault()));
    if (*made > maxMade)
        refuse(path, QStringLiteral("holds %1 accounts made by sign-up, more than the %2 the service keeps").arg(*made).arg(maxMade));
    {
        Statement most(db, "SELECT account, count(*) FROM liked GROUP BY account ORDER BY count(*) DESC LIMIT 1");
        const int step = most.step();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            refuse(path, QStringLiteral("is not a file of this service's accounts: %1").arg(fault()));
        if (step == SQLITE_ROW && most.integer(1) > maxLikes)
            refuse(path, QStringLiteral("holds %1 likes of one account, more than the catalogue's %2 images")
                             .arg(most.integer(1))
                             .arg(maxLikes));
    }

    QHash<qint64, qsizetype> at;
    {
        Statement rows(db, "SELECT id, listed, token, name, password_hash FROM account ORDER BY id");
        int step = rows.step();
        for (; step == SQLITE_ROW; step = rows.step()) {
            const auto textOrNull = [&](int column) { return rows.type(column) == SQLITE_TEXT || rows.type(column) == SQLITE_NULL; };
            Account account{rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), {}};
            const bool listed = rows.type(1) != SQLITE_NULL;
            const bool whole = textOrNull(1) && textOrNull(2) && textOrNull(3) && textOrNull(4) &&
                               (listed ? !account.listed.isEmpty() && (rows.type(2) == SQLITE_NULL) == (rows.type(4) == SQLITE_NULL)
                                       : !account.token.isEmpty() && !account.name.isEmpty()) &&
                               (rows.type(2) == SQLITE_NULL || !account.token.isEmpty()) &&
                               (rows.type(4) == SQLITE_NULL || isPasswordHash(account.passwordHash));
            if (!whole)
                refuse(path, QStringLiteral("holds an account (%1) this service did not write").arg(account.id));
            at.insert(account.id, store->accounts_.size());
            store->accounts_.append(std::move(account));
        }
        if (step != SQLITE_DONE)
            refuse(path, QStringLiteral("cannot be read: %1").arg(fault()));
    }
    {
        Statement likes(db, "SELECT account, image FROM liked");
        int step = likes.step();
        for (; step == SQLITE_ROW; step = likes.step()) {
            const auto owner = at.constFind(likes.integer(0));
            if (owner == at.cend() || likes.type(1) != SQLITE_TEXT)
                refuse(path, QStringLiteral("holds a like this service did not write"));
            store->accounts_[*owner].likes.append(likes.text(1));
        }
        if (step != SQLITE_DONE)
            refuse(path, QStringLiteral("cannot be read: %1").arg(fault()));
    }

    // A file another program keeps locked would fail every change: said now, not at the first.
    if (!store->exec("BEGIN IMMEDIATE")) {
        if (locked())
            refuse(path, QStringLiteral("cannot be used: %1").arg(fault()));
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, fault()));
    }
    store->exec("ROLLBACK");
    // Every commit is written to the log before it returns, so a killed service keeps it; the log
    // is synced at each checkpoint, and at each commit of an account (see transaction()).
    if (!store->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"))
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, fault()));
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    store->opened_ = true;
    store->told_.clear();
    return store;
}

bool AccountStore::exec(const char* sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString AccountStore::fault() const
{
    const int code = sqlite3_errcode(db_);
    if ((code & 0xff) == SQLITE_BUSY)
        return lockedFault(waits_);
    if ((code & 0xff) == SQLITE_CANTOPEN && !refusedOpen.isEmpty())
        return std::exchange(refusedOpen, {});
    QString text = QString::fromUtf8(sqlite3_errmsg(db_));
    // "disk I/O error" says nothing of a full disk or a file-size limit; the system's error does.
    const int primary = code & 0xff;
    const bool system = primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
    if (const int error = sqlite3_system_errno(db_); system && error != 0) {
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(error)));
    } else if (system && (code == SQLITE_IOERR_WRITE || primary == SQLITE_FULL)) {
        // SQLite keeps no error of a failed write by the time it answers; a limit is what it may be.
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            text += QStringLiteral(" (the disk is full, or a file reached the file-size limit of %1 bytes)")
                        .arg(quint64(limit.rlim_cur));
    }
    return text;
}

void AccountStore::tell(const QString& fault)
{
    if (fault == told_)
        return;
    told_ = fault;
    if (opened_)
        console(QStringLiteral("cannot keep a change in %1: %2; the change was not made").arg(path_, fault));
}

void AccountStore::serveWithoutWaiting()
{
    waits_ = false;
    sqlite3_busy_timeout(db_, 0);
}

void AccountStore::gaveUpWaiting()
{
    tell(lockedFault());
}

bool AccountStore::transaction(const std::function<bool()>& change, Durability durability)
{
    const bool synced = durability == Durability::synced;
    locked_ = false;
    // Nothing is made where what is made could not be kept under the file's name.
    if (const QString fault = opened_ ? keepNamed() : QString(); !fault.isEmpty()) {
        if (!locked_)
            tell(fault);
        return false;
    }
    if ((synced && !exec("PRAGMA synchronous=FULL")) || !exec("BEGIN IMMEDIATE")) {
        // Nothing was begun: the caller tries again while it waits.
        locked_ = !waits_ && (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
        if (!locked_)
            tell(fault());
        if (synced)
            exec("PRAGMA synchronous=NORMAL");
        return false;
    }
    const bool kept = change() && exec("COMMIT");
    if (!kept) {
        // Read before the rollback sets it anew.
        tell(fault());
        exec("ROLLBACK");
    }
    if (synced)
        exec("PRAGMA synchronous=NORMAL");
    // Taken away while the change was made: it is answered only once it is under the name.
    if (const QString fault = kept ? keepNamed() : QString(); !fault.isEmpty()) {
        tell(fault);
        return false;
    }
    if (kept) {
        told_.clear();
        checkpointSoon();
    }
    return kept;
}

void AccountStore::checkpointSoon()
{
    if (!opened_ || !checkpoint_.isDisposed())
        return;
    checkpoint_ = rx::Schedulers::mainAsync()->scheduleAfter(std::chrono::milliseconds(checkpointDelayMs), [this] {
        checkpoint_ = rx::Disposable();
        // The next change says what fails.
        if (!keepNamed().isEmpty())
            return;
        // Waits for no reader another program may have: the next change tries again.
        const bool folded = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
        if (folded == foldFailing_) {
            foldFailing_ = !folded;
            const bool locked = (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
            console(folded ? QStringLiteral("the log of %1 is folded into it again: the file alone holds every change").arg(path_)
                           : QStringLiteral("cannot fold the log of %1 into it: %2; every change answered is kept in the log "
                                            "beside it (%1-wal), but the file alone lacks them until the log can be folded "
                                            "in: %3, and meanwhile copy the file only with its -wal and -shm files")
                                 .arg(path_, locked ? lockedFault(false) : fault(),
                                      locked ? QStringLiteral("it is, a second after the next change, once the other program lets go of the file")
                                             : QStringLiteral("make room on the disk or raise the file-size limit")));
        }
    });
}

AccountStore::Taken AccountStore::taken() const
{
    std::array<int, 2> held{};
    {
        const std::lock_guard lock(keptFoldersLock);
        const auto found = keptFolders().find(through_);
        if (found == keptFolders().end())
            return {};
        held = found->second.held;
    }
    std::array<bool, 2> gone{};
    for (std::size_t i = 0; i < held.size(); ++i) {
        struct stat own {}, named {};
        if (held[i] < 0 || ::fstat(held[i], &own) != 0)
            continue;
        gone[i] = own.st_nlink == 0 ||
                  ::fstatat(folder_.get(), QFile::encodeName(kFileNames[i]).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                  named.st_dev != own.st_dev || named.st_ino != own.st_ino;
    }
    return {gone[0], gone[1]};
}

QString AccountStore::keepNamed()
{
    const Taken gone = taken();
    if (!gone.file && !gone.log)
        return {};
    const QString log = kFileNames[1];
    const QString aside = fileName + QStringLiteral(".other");
    const auto cannot = [&](const QString& fault) {
        return QStringLiteral("%1 was taken away by another program (removed, renamed or replaced), and what the service "
                              "holds of it cannot be put back under its name: %2")
            .arg(gone.file ? fileName : log, fault);
    };
    // Every change, through the descriptors SQLite holds, into the file; the log left empty, so
    // that no file under its name is ever read as the log of another.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
        locked_ = !waits_ && (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
        return cannot(QStringLiteral("its log cannot be folded into it: %1").arg(fault()));
    }
    const QByteArray at = QFile::encodeName(fileName), logAt = QFile::encodeName(log);
    bool keptAside = false;
    if (gone.file) {
        // The file written anew beside, synced, and put in place of whatever holds its name now.
        const QByteArray fresh = QFile::encodeName(fileName + QStringLiteral(".new"));
        ::unlinkat(folder_.get(), fresh.constData(), 0);
        Statement copy(db_, "VACUUM INTO ?");
        if (copy.bind(1, QFile::decodeName(through_ + fresh)).step() != SQLITE_DONE)
            return cannot(QStringLiteral("it cannot be written anew: %1").arg(fault()));
        const KeptFolder::Descriptor written(::openat(folder_.get(), fresh.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!written || ::fchmod(written.get(), 0600) != 0 || ::fsync(written.get()) != 0)
            return cannot(QStringLiteral("it cannot be written anew: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        if (::renameat2(folder_.get(), fresh.constData(), folder_.get(), at.constData(), RENAME_EXCHANGE) == 0)
            keptAside = ::renameat(folder_.get(), fresh.constData(), folder_.get(), QFile::encodeName(aside).constData()) == 0;
        else if (errno != ENOENT || ::renameat2(folder_.get(), fresh.constData(), folder_.get(), at.constData(), RENAME_NOREPLACE) != 0)
            return cannot(QStringLiteral("it cannot be put back: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }
    // A file another program put under the log's name would be read as the log of the file.
    std::array<int, 2> held{};
    {
        const std::lock_guard lock(keptFoldersLock);
        held = keptFolders()[through_].held;
    }
    struct stat own {}, named {};
    if (gone.log && ::fstatat(folder_.get(), logAt.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        !(held[1] >= 0 && ::fstat(held[1], &own) == 0 && own.st_dev == named.st_dev && own.st_ino == named.st_ino))
        ::unlinkat(folder_.get(), logAt.constData(), 0);
    ::fsync(folder_.get());
    if (const QString fault = reconnect(); !fault.isEmpty())
        return cannot(QStringLiteral("it cannot be opened again: %1").arg(fault));
    console(gone.file ? QStringLiteral("%1 was taken away by another program (removed, renamed or replaced): the service put "
                                       "its own file back in its place, with every change it answered%2")
                            .arg(path_, keptAside ? QStringLiteral("; the file that was put there is kept as %1").arg(aside)
                                                  : QString())
                      : QStringLiteral("the log beside %1 (%2) was taken away by another program (removed, renamed or "
                                       "replaced): the service folded every change it answered into the file, and keeps a "
                                       "new log beside it")
                            .arg(path_, log));
    return {};
}

QString AccountStore::reconnect()
{
    // Nothing of the old connection touches the names as it goes: the file and log there are the new ones.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    refusedOpen.clear();
    const QByteArray name = through_ + QFile::encodeName(fileName);
    const int opened = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                       folderFileSystem());
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, waits_ ? busyWaitMs : 0);
    if (opened != SQLITE_OK || !exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"))
        return opened != SQLITE_OK && !refusedOpen.isEmpty() ? std::exchange(refusedOpen, {}) : fault();
    return {};
}

std::optional<QList<qint64>> AccountStore::addListed(const QStringList& tokens)
{
    QList<qint64> ids;
    const bool kept = transaction([&] {
        Statement insert(db_, "INSERT INTO account (listed) VALUES (?)");
        for (const QString& token : tokens) {
            if (!insert.bind(1, token).run())
                return false;
            ids.append(sqlite3_last_insert_rowid(db_));
        }
        return true;
    }, Durability::synced);
    return kept ? std::optional(ids) : std::nullopt;
}

std::optional<qint64> AccountStore::addMade(const QString& token, const QString& name, const QString& passwordHash)
{
    qint64 id = 0;
    const bool kept = transaction([&] {
        Statement insert(db_, "INSERT INTO account (token, name, password_hash) VALUES (?, ?, ?)");
        if (!insert.bind(1, token).bind(2, name).bind(3, passwordHash).run())
            return false;
        id = sqlite3_last_insert_rowid(db_);
        return true;
    }, Durability::synced);
    return kept ? std::optional(id) : std::nullopt;
}

bool AccountStore::setPassword(qint64 account, const QString& token, const QString& passwordHash)
{
    return transaction([&] {
        Statement update(db_, "UPDATE account SET token = ?, password_hash = ? WHERE id = ?");
        return update.bind(1, token).bind(2, passwordHash).bind(3, account).run() && sqlite3_changes(db_) == 1;
    }, Durability::synced);
}

bool AccountStore::editLikes(qint64 account, const QStringList& insert, const QStringList& remove)
{
    return transaction([&] {
        Statement add(db_, "INSERT OR IGNORE INTO liked (account, image) VALUES (?, ?)");
        for (const QString& image : insert)
            if (!add.bind(1, account).bind(2, image).run())
                return false;
        Statement drop(db_, "DELETE FROM liked WHERE account = ? AND image = ?");
        for (const QString& image : remove)
            if (!drop.bind(1, account).bind(2, image).run())
                return false;
        return true;
    }, Durability::written);
}

} // namespace velora::catalogue
