#pragma once

#include "KeptFolder.h"
#include "rx/Disposable.h"
#include "rx/Scheduler.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct sqlite3;

namespace velora::catalogue {

// What the service keeps of its accounts between runs, in one SQLite file of the catalogue
// folder, owner-only: the accounts made by sign-up, the new token and password of every account
// whose password was changed, and every account's likes. Each change is one transaction, in the
// file before its call returns true, so a service killed at any moment starts with the state
// before or after it, never a broken file. An account made or a password changed is also synced
// to the disk before the call returns: a password must not come back after a power cut. A like is
// synced with the next of those, or the next checkpoint: a sync takes milliseconds on a busy disk,
// more than a like may cost (one client likes at least 200 a second), and a power cut may lose
// only the latest likes. accounts.json stays the list of the accounts written by hand: each of
// them is found here under the token it has there ("listed").
// The log SQLite writes beside the file is folded into it checkpointDelay after a change (so a
// copy of the file alone is at most that far behind while the service runs), and wholly, leaving
// the log empty, when the store closes. A change that another program's lock holds up waits
// busyWait, until serveWithoutWaiting(); a change that fails is said on the console with its
// cause, once until one succeeds.
// A fold that fails leaves every change kept in the log: that the file alone lacks them is said
// once, until a fold succeeds, which is said too.
class AccountStore {
public:
    struct Account {
        qint64 id = 0;
        // The token in accounts.json; empty for an account made by sign-up.
        QString listed;
        // The token, name and password hash the service gave it; empty where accounts.json's hold.
        QString token;
        QString name;
        QString passwordHash;
        QStringList likes;
    };

    static constexpr int checkpointDelayMs = 1000;
    static constexpr int busyWaitMs = 3000;

    // Opens the file in `folder`, or makes it where there is none. Throws velora::Error naming
    // the file and the fault when it, its log or its index is not a plain file of one name owned
    // by this user that no one else can write (KeptFolder.h), when it is not one this service wrote, cannot be read, holds more than the service
    // keeps (more than `maxMade` accounts made by sign-up, or an account with more than `maxLikes`
    // likes), or another program holds it locked longer than busyWait; the file is then left as
    // it is.
    static std::unique_ptr<AccountStore> open(const KeptFolder& folder, qsizetype maxMade, qsizetype maxLikes);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Runs between the check of the files and SQLite's open of them, where another program may
    // change them: tests do, so that what SQLite opens is seen judged on its own.
    static inline std::function<void()> beforeSqliteOpens;

    // The file's name, for messages.
    static const QString fileName;

    // Every account kept, as read at opening; handed over once.
    QList<Account> takeAccounts() { return std::exchange(accounts_, {}); }

    // Each change below is kept whole or not at all; false when it could not be kept.
    // Records the accounts of accounts.json that have no record yet; their ids, in order.
    std::optional<QList<qint64>> addListed(const QStringList& tokens);
    std::optional<qint64> addMade(const QString& token, const QString& name, const QString& passwordHash);
    bool setPassword(qint64 account, const QString& token, const QString& passwordHash);
    bool editLikes(qint64 account, const QStringList& insert, const QStringList& remove);

    // From now on a change that finds the file locked by another program fails at once, unsaid,
    // and locked() tells so: the caller waits, so that the thread serving reads never does.
    void serveWithoutWaiting();
    // Whether the last change failed only because another program holds the file locked.
    bool locked() const { return locked_; }
    // Says that a change waited busyWait for another program's lock and was not made.
    void gaveUpWaiting();
    // The fold at closing waits for another program's lock until `due` at most (on the main
    // scheduler's clock), so that a stop ends in the time it promises; busyWait where none is set.
    void closeBy(rx::TimePoint due) { closeDue_ = due; }

private:
    AccountStore(QString path, KeptFolder::Descriptor folder, QByteArray through, sqlite3* db);
    bool exec(const char* sql);
    // What the connection's last failure was, in words naming its cause.
    QString fault() const;
    // Says a change's failure on the console, once until a change succeeds.
    void tell(const QString& fault);
    void checkpointSoon();
    // Which of the file and its log another program took away (removed, renamed or replaced):
    // what SQLite's own descriptors of them show against what the folder names so.
    struct Taken {
        bool file = false;
        bool log = false;
    };
    Taken taken() const;
    // Keeps what the connection holds under the file's name, where another program took the file
    // or its log away: the log folded into the file, the file written anew in its place where it
    // went too, and the connection opened again on the names; said on the console. Empty where
    // the names hold every change made, as they do where nothing was taken; else what failed.
    QString keepNamed();
    // The connection closed and opened again on the names; empty, or what failed.
    QString reconnect();
    // Written to the file before the commit returns, or synced to the disk too.
    enum class Durability { written, synced };
    bool transaction(const std::function<bool()>& change, Durability durability);

    QString path_;
    // The folder SQLite names its files through; closed after the connection.
    KeptFolder::Descriptor folder_;
    // The name SQLite reaches the folder by: "/proc/self/fd/N/".
    QByteArray through_;
    sqlite3* db_ = nullptr;
    QList<Account> accounts_;
    bool opened_ = false;
    bool waits_ = true;
    bool locked_ = false;
    QString told_;
    // Whether the last fold of the log failed: said once, until one succeeds.
    bool foldFailing_ = false;
    rx::Disposable checkpoint_;
    std::optional<rx::TimePoint> closeDue_;
};

} // namespace velora::catalogue
