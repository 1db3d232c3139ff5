// The service's accounts file beside other programs of its user: what it answered stays kept,
// and what waits for another program's lock holds up nothing else.
#include "AccountStore.h"
#include "AnswerQueue.h"
#include "CatalogueFixture.h"
#include "KeptFolder.h"
#include "foundation/Error.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velora;
using namespace velora::test;

namespace {

const QByteArray ok = "HTTP/1.1 200 OK";

// One keep-alive connection to the service: requests are sent as they are given, and the answers
// read off it whole, in the order they came.
class Connection {
public:
    explicit Connection(const QUrl& base) : host_(base.authority().toLatin1())
    {
        socket_.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        connected_ = waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    bool connected() const { return connected_; }

    void send(const QByteArray& method, const QByteArray& path, const QByteArray& headers = {}, const QByteArray& body = {})
    {
        socket_.write(method + " " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers + "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket_.flush();
    }
    // The answers whole so far, each its status line and body.
    const QList<std::pair<QByteArray, QByteArray>>& answers()
    {
        buffer_ += socket_.readAll();
        for (qsizetype end = buffer_.indexOf("\r\n\r\n"); end >= 0; end = buffer_.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer_.left(end);
            static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
            const qsizetype size = length.match(QString::fromLatin1(head)).captured(1).toLongLong();
            if (buffer_.size() < end + 4 + size)
                break;
            answers_.append({head.left(head.indexOf("\r\n")), buffer_.mid(end + 4, size)});
            buffer_.remove(0, end + 4 + size);
        }
        return answers_;
    }
    // Waits, at most `bound`, for `count` answers; the status lines of those come.
    QList<QByteArray> statuses(qsizetype count, std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        waitUntil([&] { return answers().size() >= count; }, bound);
        QList<QByteArray> lines;
        for (const auto& answer : answers())
            lines.append(answer.first);
        return lines;
    }

private:
    QByteArray host_;
    QTcpSocket socket_;
    bool connected_ = false;
    QByteArray buffer_;
    QList<std::pair<QByteArray, QByteArray>> answers_;
};

// One request on a connection of its own: its status line and body.
std::pair<QByteArray, QByteArray> call(const QUrl& base, const QByteArray& method, const QByteArray& path,
                                       const QByteArray& headers = {}, const QByteArray& body = {})
{
    Connection connection(base);
    connection.send(method, path, headers, body);
    connection.statuses(1);
    return connection.answers().value(0);
}

QByteArray bearer(const QString& token)
{
    return "Authorization: Bearer " + token.toUtf8() + "\r\n";
}

// The token a sign-in or sign-up answers with; empty when it is refused.
QString account(const QUrl& base, const QByteArray& path, const QString& name, const QString& password)
{
    const QByteArray form = "name=" + QUrl::toPercentEncoding(name) + "&password=" + QUrl::toPercentEncoding(password) +
                            "&again=" + QUrl::toPercentEncoding(password);
    const auto [status, page] = call(base, "POST", path, "Content-Type: application/x-www-form-urlencoded\r\n", form);
    static const QRegularExpression payload(QStringLiteral(R"re(payload: "([^"]+)")re"));
    return status == ok ? payload.match(QString::fromUtf8(page)).captured(1) : QString();
}

// The collections of the catalogue the service serves, by id.
QList<QByteArray> collectionsOf(const QString& root)
{
    QFile file(QDir(root).filePath(QStringLiteral("catalogue.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> ids;
    for (const QJsonValue& collection : QJsonDocument::fromJson(file.readAll())[QStringLiteral("collections")].toArray())
        ids.append(collection[QStringLiteral("id")].toString().toUtf8());
    return ids;
}

QByteArray likePath(const QByteArray& collection)
{
    return "/api/v1/collections/" + collection + "/like";
}

// The collections the account likes whole or in part; none when its token is refused.
std::optional<QStringList> liked(const QUrl& base, const QString& token)
{
    const auto [status, body] = call(base, "GET", "/api/v1/favorites", bearer(token));
    if (status != ok)
        return std::nullopt;
    QStringList collections;
    for (const QJsonValue& collection : QJsonDocument::fromJson(body).array())
        collections << collection[QStringLiteral("segment")][QStringLiteral("id")].toString();
    collections.sort();
    return collections;
}

// Whether the process `pid` holds a lock of its own (POSIX, as SQLite takes) on the file at
// `path`, as the kernel lists locks.
bool holdsLock(qint64 pid, const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: POSIX ADVISORY READ <pid> <major>:<minor>:<inode> <start> <end>"; a waiter's line has "->".
        if (fields.size() >= 6 && fields[1] == "POSIX" && fields[4].toLongLong() == pid &&
            fields[5].endsWith(':' + QByteArray::number(qulonglong(info.st_ino))))
            return true;
    }
    return false;
}

// Another program of this user at the service's accounts file: the sqlite3 shell running `sql`
// to its end; what it printed.
QString otherProgram(const QString& file, const QString& sql)
{
    ChildProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("/usr/bin/sqlite3"), {file, sql});
    shell.waitForFinished(20000);
    return QString::fromUtf8(shell.readAll()).trimmed();
}

// Another program of this user (Python) that takes hold of the file as `take` says, says "held",
// and lets go once told to.
class HoldingProgram {
public:
    HoldingProgram(const QString& file, const QString& take)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QStringLiteral("import fcntl, os, sqlite3, sys\n") + take +
                                                  QStringLiteral("print('held', flush=True)\n"
                                                                 "sys.stdin.readline()\n"
                                                                 "letGo()\n"
                                                                 "print('let go', flush=True)\n"),
                        file});
        held_ = said(QStringLiteral("held"));
    }
    // SQLite's write lock on the file, let go with a write committed and the file closed.
    static QString writeLock()
    {
        return QStringLiteral("db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=20)\n"
                              "db.execute('BEGIN IMMEDIATE')\n"
                              "def letGo():\n"
                              "    db.execute('UPDATE account SET name = name')\n"
                              "    db.execute('COMMIT')\n"
                              "    db.close()\n");
    }
    bool held() const { return held_; }
    bool letGo()
    {
        process_.write("\n");
        return said(QStringLiteral("let go"));
    }
    QString output() const { return output_; }

private:
    bool said(const QString& word)
    {
        return waitUntil([&] {
            output_ += QString::fromUtf8(process_.readAll());
            return output_.contains(word) || process_.state() == QProcess::NotRunning;
        }, std::chrono::seconds(20)) && output_.contains(word);
    }

    ChildProcess process_;
    QString output_;
    bool held_ = false;
};

// Signs the sample account in at the started `service` and has another program take SQLite's
// write lock on its accounts file.
void signInBesideALock(ServiceProgram& service, QList<QByteArray>& collections, QString& listed,
                       std::unique_ptr<HoldingProgram>& locking)
{
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    collections = collectionsOf(service.root());
    ASSERT_FALSE(collections.isEmpty());
    listed = account(service.baseUrl(), "/account/signin", service.sampleName(), service.samplePassword());
    ASSERT_FALSE(listed.isEmpty()) << service.output().toStdString();
    locking = std::make_unique<HoldingProgram>(QDir(service.root()).filePath(QStringLiteral("accounts.sqlite")),
                                               HoldingProgram::writeLock());
    ASSERT_TRUE(locking->held()) << locking->output().toStdString();
}

} // namespace

// Other programs of this user read, write and lock the accounts file while likes and sign-ups are
// answered: the service's own locks on it stay, and after a kill every change answered 200 is kept.
TEST(CatalogueServerStore, ChangesAnsweredBesideAnotherProgramAtTheFileSurviveAKill)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const QUrl base = service.baseUrl();
    const QString file = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    const QList<QByteArray> collections = collectionsOf(service.root());
    ASSERT_GE(collections.size(), 4);
    const QString listed = account(base, "/account/signin", service.sampleName(), service.samplePassword());
    ASSERT_FALSE(listed.isEmpty()) << service.output().toStdString();
    const auto locksHeld = [&] {
        return holdsLock(service.pid(), file) && holdsLock(service.pid(), file + QStringLiteral("-shm"));
    };
    EXPECT_TRUE(locksHeld()) << "no lock of the service at its start";

    QStringList likedAnswered;
    QStringList madeAnswered;
    const auto like = [&](const QByteArray& collection) {
        const auto [status, body] = call(base, "PUT", likePath(collection), bearer(listed));
        if (status == ok)
            likedAnswered << QString::fromUtf8(collection);
        return status.toStdString();
    };
    const auto signUp = [&](const QString& name) {
        if (!account(base, "/account/signup", name, QStringLiteral("secret-") + name).isEmpty())
            madeAnswered << name;
    };

    // A read, then a write, each a program that opens the file and closes it.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT count(*) > 0 FROM account")), QStringLiteral("1"));
    EXPECT_TRUE(locksHeld()) << "after another program read the file";
    EXPECT_EQ(like(collections[0]), ok.toStdString()) << service.output().toStdString();
    signUp(QStringLiteral("reader"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("UPDATE account SET name = name; SELECT changes() > 0")), QStringLiteral("1"));
    EXPECT_TRUE(locksHeld()) << "after another program wrote the file";
    EXPECT_EQ(like(collections[1]), ok.toStdString()) << service.output().toStdString();
    // A lock held while a like and a sign-up come, then let go: both wait for it and are made.
    {
        HoldingProgram locking(file, HoldingProgram::writeLock());
        ASSERT_TRUE(locking.held()) << locking.output().toStdString();
        Connection waiting(base);
        waiting.send("PUT", likePath(collections[2]), bearer(listed));
        EXPECT_TRUE(locksHeld()) << "while another program holds the write lock";
        ASSERT_TRUE(locking.letGo()) << locking.output().toStdString();
        if (waiting.statuses(1).value(0) == ok)
            likedAnswered << QString::fromUtf8(collections[2]);
    }
    signUp(QStringLiteral("writer"));
    EXPECT_TRUE(locksHeld()) << "after another program held the write lock";
    EXPECT_EQ(like(collections[3]), ok.toStdString()) << service.output().toStdString();
    EXPECT_EQ(likedAnswered.size(), 4) << service.output().toStdString();
    EXPECT_EQ(madeAnswered.size(), 2) << service.output().toStdString();

    service.stop(true);
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    likedAnswered.sort();
    EXPECT_EQ(liked(service.baseUrl(), listed).value_or(QStringList()).join(QLatin1Char(' ')).toStdString(),
              likedAnswered.join(QLatin1Char(' ')).toStdString())
        << service.output().toStdString();
    for (const QString& name : madeAnswered)
        EXPECT_FALSE(account(service.baseUrl(), "/account/signin", name, QStringLiteral("secret-") + name).isEmpty()) << name.toStdString();
}

// On one keep-alive connection, what is sent behind a change that waits for another program's lock
// is answered after it, in the order it was sent (a sign-in's hash and a path that is no route
// included), while other connections are served meanwhile.
TEST(CatalogueServerStore, AConnectionsAnswersLeaveInTheOrderOfItsRequestsWhateverWaits)
{
    ServiceProgram service;
    QList<QByteArray> collections;
    QString listed;
    std::unique_ptr<HoldingProgram> locking;
    ASSERT_NO_FATAL_FAILURE(signInBesideALock(service, collections, listed, locking));
    const QUrl base = service.baseUrl();

    Connection pipelined(base);
    ASSERT_TRUE(pipelined.connected());
    pipelined.send("PUT", likePath(collections[0]), bearer(listed));
    pipelined.send("GET", "/api/v1/favorites", bearer(listed));
    pipelined.send("GET", "/no/such/path");
    pipelined.send("POST", "/account/signin", "Content-Type: application/x-www-form-urlencoded\r\n",
                   "name=" + QUrl::toPercentEncoding(service.sampleName()) + "&password=" +
                       QUrl::toPercentEncoding(service.samplePassword()));
    pipelined.send("GET", "/api/v1/sections");
    EXPECT_EQ(call(base, "GET", "/api/v1/sections").first, ok) << "another connection waited for the lock";
    EXPECT_TRUE(pipelined.answers().isEmpty()) << "answered ahead of the like: " << pipelined.answers()[0].first.toStdString();
    ASSERT_TRUE(locking->letGo()) << locking->output().toStdString();

    const QList<QByteArray> statuses = pipelined.statuses(5);
    ASSERT_EQ(statuses.size(), 5);
    // The like waited at most its 3 s: made, or refused for the lock.
    EXPECT_TRUE(statuses[0] == ok || pipelined.answers()[0].second.contains("another program holds the accounts file locked"))
        << pipelined.answers()[0].second.toStdString();
    EXPECT_EQ(statuses.mid(1), (QList<QByteArray>{ok, "HTTP/1.1 404 Not Found", ok, ok}));
    // The read sent after the like sees what became of it.
    EXPECT_EQ(pipelined.answers()[1].second.contains(collections[0]), statuses[0] == ok);
    EXPECT_TRUE(pipelined.answers()[3].second.contains("payload: \"" + listed.toUtf8()));
}

// A backlog of changes, many connections sending many each, waits for another program's lock while
// reads are answered; once the lock is let go the backlog is made in turns, so that a read that
// comes then is answered before the backlog is, and a stop then ends the service at once, every
// change it answered kept.
TEST(CatalogueServerStore, ABacklogOfWaitingChangesHoldsUpNeitherAReadNorAStop)
{
    ServiceProgram service;
    QList<QByteArray> collections;
    QString listed;
    std::unique_ptr<HoldingProgram> locking;
    ASSERT_NO_FATAL_FAILURE(signInBesideALock(service, collections, listed, locking));
    const QUrl base = service.baseUrl();

    constexpr int connections = 32, each = 40;
    const auto collection = [&](int connection, int request) { return collections[(connection + request) % collections.size()]; };
    std::vector<std::unique_ptr<Connection>> backlog;
    for (int c = 0; c < connections; ++c) {
        backlog.push_back(std::make_unique<Connection>(base));
        ASSERT_TRUE(backlog.back()->connected()) << c;
        for (int r = 0; r < each; ++r)
            backlog.back()->send("PUT", likePath(collection(c, r)), bearer(listed));
    }
    EXPECT_EQ(call(base, "GET", "/api/v1/sections").first, ok) << "a read waited behind the changes";
    ASSERT_TRUE(locking->letGo()) << locking->output().toStdString();

    Connection read(base);
    read.send("GET", "/api/v1/favorites", bearer(listed));
    qsizetype answered = 0;
    ASSERT_TRUE(waitUntil([&] {
        answered = 0;
        for (const auto& connection : backlog)
            answered += connection->answers().size();
        return !read.answers().isEmpty();
    }, std::chrono::seconds(60)));
    EXPECT_EQ(read.answers()[0].first, ok);
    EXPECT_LT(answered, connections * each) << "the read was answered only once the whole backlog was";

    ASSERT_TRUE(service.endWith(SIGTERM)) << "the stop did not end it";
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.output().toStdString();
    QSet<QByteArray> likedAnswered;
    for (int c = 0; c < connections; ++c) {
        const auto& answers = backlog[c]->answers();
        for (int r = 0; r < answers.size(); ++r)
            if (answers[r].first == ok)
                likedAnswered.insert(collection(c, r));
    }
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const QStringList kept = liked(service.baseUrl(), listed).value_or(QStringList());
    for (const QByteArray& id : likedAnswered)
        EXPECT_TRUE(kept.contains(QString::fromUtf8(id))) << id.toStdString() << " answered 200 and lost";
}

// Changes held up by a lock wait in the order they came, at most so many, and are made in turns
// once it is let go; one that comes after the lock is let go, while others still wait, goes behind
// them; one that waits its whole time is answered as held up by the lock.
TEST(CatalogueServerStore, WaitingChangesAreMadeInTurnsInTheOrderTheyCame)
{
    using catalogue::detail::AnswerQueue;
    using Change = catalogue::Catalogue::Change;
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    int outlasted = 0;
    AnswerQueue queue([&] { ++outlasted; });
    bool locked = true;
    QList<int> made;
    QList<std::pair<int, Change>> answered;
    const auto change = [&](int id) {
        queue.change([&, id] {
            if (locked)
                return Change::locked;
            made << id;
            return Change::done;
        }, [&, id](Change result) { answered.append({id, result}); });
    };
    const int waiting = int(AnswerQueue::mostWaiting);
    for (int id = 0; id <= waiting; ++id)
        change(id);
    EXPECT_EQ(answered, (QList<std::pair<int, Change>>{{waiting, Change::locked}})) << "past the bound";
    locked = false;
    scheduler->advanceBy(AnswerQueue::retry);
    EXPECT_EQ(made.size(), AnswerQueue::turnChanges) << "not made in turns";
    // Comes while those of the next turns still wait.
    change(1000);
    EXPECT_EQ(made.size(), AnswerQueue::turnChanges) << "a new change was made ahead of those waiting";
    ASSERT_TRUE(waitUntil([&] { return answered.size() == waiting + 2; }));
    QList<int> inOrder;
    for (int id = 0; id < waiting; ++id)
        inOrder << id;
    EXPECT_EQ(made, inOrder << 1000);
    EXPECT_EQ(outlasted, 0);

    locked = true;
    change(2000);
    scheduler->advanceBy(std::chrono::milliseconds(catalogue::AccountStore::busyWaitMs));
    EXPECT_EQ(answered.last(), (std::pair<int, Change>{2000, Change::locked}));
    EXPECT_EQ(outlasted, 1);
}

// A fold of the log that another program's lock holds up is said once, in words naming the lock
// rather than the disk, until a fold succeeds, which is said too; the changes meanwhile are kept.
TEST(CatalogueServerStore, AFoldHeldUpByAnotherProgramIsSaidOnceInTrueWords)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    ConsoleCapture console;
    CatalogueFixture catalogue;
    const QUrl base = catalogue.baseUrl();
    const QString path = QDir(catalogue.root()).filePath(catalogue::AccountStore::fileName);
    const QByteArray reader = bearer(QString::fromLatin1(CatalogueFixture::kToken));
    const auto changeAndFold = [&](const QByteArray& method, const QByteArray& collection) {
        const QByteArray status = call(base, method, likePath(collection), reader).first;
        scheduler->advanceBy(std::chrono::milliseconds(catalogue::AccountStore::checkpointDelayMs));
        return status.toStdString();
    };
    ASSERT_EQ(changeAndFold("PUT", "cln-sea"), ok.toStdString());
    // SQLite's checkpoint lock, in the index beside the file, as a program folding the log holds it.
    HoldingProgram folding(path + QStringLiteral("-shm"), QStringLiteral("fd = os.open(sys.argv[1], os.O_RDWR)\n"
                                                                        "fcntl.lockf(fd, fcntl.LOCK_EX, 1, 121)\n"
                                                                        "def letGo():\n"
                                                                        "    os.close(fd)\n"));
    ASSERT_TRUE(folding.held()) << folding.output().toStdString();
    EXPECT_EQ(changeAndFold("PUT", "cln-woods"), ok.toStdString());
    EXPECT_EQ(changeAndFold("DELETE", "cln-sea"), ok.toStdString());
    const QString cannotFold = QStringLiteral("cannot fold the log of %1 into it: another program holds the file locked; ").arg(path);
    EXPECT_EQ(console.lines().filter(cannotFold).size(), 1) << console.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("make room on the disk"))) << console.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("waited"))) << console.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(folding.letGo()) << folding.output().toStdString();
    EXPECT_EQ(changeAndFold("PUT", "cln-sea"), ok.toStdString());
    EXPECT_EQ(console.lines().filter(QStringLiteral("the log of %1 is folded into it again").arg(path)).size(), 1)
        << console.lines().join(QLatin1Char('\n')).toStdString();
    catalogue.restart();
    const auto favourites = liked(catalogue.baseUrl(), QString::fromLatin1(CatalogueFixture::kToken));
    EXPECT_EQ(favourites.value_or(QStringList()).join(QLatin1Char(' ')).toStdString(), "cln-sea cln-woods");
}

// The journal SQLite may keep beside the file is judged as the file is: one others may write, or
// with a second name, ends the start, said so, and is left as it is.
TEST(CatalogueServerStore, AJournalNotWhatItShouldBeIsRefusedAndLeftAsItIs)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    const QString journal = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite-journal"));
    const QString elsewhere = QDir(service.root()).filePath(QStringLiteral("elsewhere"));
    struct Row {
        const char* what;
        std::function<void()> spoil;
        QString said;
    };
    const Row rows[] = {
        {"a journal others can write",
         [&] {
             QFile file(journal);
             file.open(QIODevice::WriteOnly);
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther);
         },
         journal + QStringLiteral(" can be written by other users (mode 606); it is left as it is")},
        {"a journal with a second name",
         [&] {
             QFile file(elsewhere);
             file.open(QIODevice::WriteOnly);
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(journal).constData());
         },
         journal + QStringLiteral(" has 2 names (hard links), not one; it is left as it is")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.spoil();
        struct stat spoilt {};
        ASSERT_EQ(::stat(QFile::encodeName(journal).constData(), &spoilt), 0);
        EXPECT_FALSE(service.start()) << "served";
        service.stop();
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.output().contains(row.said)) << service.output().toStdString();
        struct stat after {};
        EXPECT_EQ(::stat(QFile::encodeName(journal).constData(), &after), 0) << "the journal was removed";
        EXPECT_EQ(after.st_mode, spoilt.st_mode);
        EXPECT_EQ(after.st_nlink, spoilt.st_nlink);
        QFile::remove(journal);
        QFile::remove(elsewhere);
    }
    EXPECT_TRUE(service.start()) << service.output().toStdString();
}

// Without /proc, through which the service reaches its files, the start is refused before the
// accounts file is made, in words saying so.
TEST(CatalogueServerStore, AStartWithoutProcIsRefusedInTrueWordsLeavingNothingMade)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    const QString file = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    for (const QString& name : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        QFile::remove(name);
    ChildProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    // A mount namespace of its own, /proc unmounted there.
    start.start(QStringLiteral("/usr/bin/unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                 QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("umount -l /proc || exit 125; exec \"$0\" --root \"$1\" --port 0"),
                 QStringLiteral(VELORA_CATALOGUE_SERVER), service.root()});
    ASSERT_TRUE(start.waitForFinished(60000));
    const QString output = QString::fromUtf8(start.readAll());
    if (start.exitCode() == 125 || output.contains(QStringLiteral("unshare: ")))
        GTEST_SKIP() << "no mount namespace without /proc can be made here: " << output.toStdString();
    EXPECT_EQ(start.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("cannot open %1: the service reaches its files through /proc/self/fd, "
                                               "which cannot be read").arg(file)))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("left as it is"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(file)) << "an empty accounts file was left";
}

// Another program takes the accounts file or its log away while the service runs (a cleaner
// removes the log, a sync renames it, a restore puts another file in place): each change
// answered 200, before and after, is kept through a kill, and what the service did is said once.
TEST(CatalogueServerStore, ChangesAnsweredAfterAnotherProgramTookTheFilesAwaySurviveAKill)
{
    struct Row {
        const char* what;
        std::function<void(const QString& file)> takeAway;
    };
    const Row rows[] = {
        {"the log removed", [](const QString& file) { QFile::remove(file + QStringLiteral("-wal")); }},
        {"the log renamed",
         [](const QString& file) { QFile::rename(file + QStringLiteral("-wal"), file + QStringLiteral("-wal.moved")); }},
        {"the file replaced by another",
         [](const QString& file) {
             const QString other = file + QStringLiteral(".restored");
             otherProgram(other, QStringLiteral("CREATE TABLE other (x); INSERT INTO other VALUES (1)"));
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
         }},
        {"the file removed", [](const QString& file) { QFile::remove(file); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServiceProgram service;
        ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
        const QUrl base = service.baseUrl();
        const QString file = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
        const QList<QByteArray> collections = collectionsOf(service.root());
        ASSERT_GE(collections.size(), 3);
        const QString listed = account(base, "/account/signin", service.sampleName(), service.samplePassword());
        ASSERT_FALSE(listed.isEmpty()) << service.output().toStdString();
        QStringList likedAnswered, madeAnswered;
        const auto change = [&](const QByteArray& collection, const QString& name) {
            if (call(base, "PUT", likePath(collection), bearer(listed)).first == ok)
                likedAnswered << QString::fromUtf8(collection);
            if (!account(base, "/account/signup", name, QStringLiteral("secret-") + name).isEmpty())
                madeAnswered << name;
        };
        change(collections[0], QStringLiteral("before"));
        row.takeAway(file);
        change(collections[1], QStringLiteral("after"));
        change(collections[2], QStringLiteral("later"));
        EXPECT_EQ(likedAnswered.size(), 3) << service.output().toStdString();
        EXPECT_EQ(madeAnswered.size(), 3) << service.output().toStdString();
        EXPECT_EQ(service.output().count(QStringLiteral("was taken away by another program")), 1) << service.output().toStdString();

        service.stop(true);
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        likedAnswered.sort();
        EXPECT_EQ(liked(service.baseUrl(), listed).value_or(QStringList()).join(QLatin1Char(' ')).toStdString(),
                  likedAnswered.join(QLatin1Char(' ')).toStdString())
            << service.output().toStdString();
        for (const QString& name : madeAnswered)
            EXPECT_FALSE(account(service.baseUrl(), "/account/signin", name, QStringLiteral("secret-") + name).isEmpty())
                << name.toStdString() << " answered and lost";
    }
}

// A file changed by another program after the files were checked and before SQLite opens them is
// judged as SQLite opens it: refused, said, and left as it is.
TEST(CatalogueServerStore, AFileSpoiltAfterItsCheckIsRefusedAsSqliteOpensIt)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto folder = catalogue::KeptFolder::open(dir.path());
    catalogue::AccountStore::open(folder, 10, 10).reset();
    const QByteArray file = QFile::encodeName(folder.pathOf(catalogue::AccountStore::fileName));
    const QByteArray elsewhere = QFile::encodeName(folder.pathOf(QStringLiteral("elsewhere")));
    struct Row {
        const char* what;
        std::function<void()> spoil, mend;
        QString said;
    };
    const Row rows[] = {
        {"made writable by others", [&] { ::chmod(file.constData(), 0606); }, [&] { ::chmod(file.constData(), 0600); },
         QStringLiteral(" can be written by other users (mode 606); it is left as it is")},
        {"given a second name", [&] { ::link(file.constData(), elsewhere.constData()); }, [&] { ::unlink(elsewhere.constData()); },
         QStringLiteral(" has 2 names (hard links), not one; it is left as it is")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        catalogue::AccountStore::beforeSqliteOpens = row.spoil;
        QString said;
        try {
            catalogue::AccountStore::open(folder, 10, 10).reset();
        } catch (const Error& error) {
            said = error.message();
        }
        catalogue::AccountStore::beforeSqliteOpens = nullptr;
        EXPECT_TRUE(said.endsWith(row.said)) << "opened: " << said.toStdString();
        row.mend();
    }
    EXPECT_NO_THROW(catalogue::AccountStore::open(folder, 10, 10).reset());
}

// A stop while another program holds the accounts file's write lock ends within the bound of its
// last fold, before the other program lets go; the log stays beside the file, said so, and its
// changes are read at the next start.
TEST(CatalogueServerStore, AStopBesideAnotherProgramsLockEndsWithinItsBoundKeepingTheLog)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const QList<QByteArray> collections = collectionsOf(service.root());
    ASSERT_FALSE(collections.isEmpty());
    const QString listed = account(service.baseUrl(), "/account/signin", service.sampleName(), service.samplePassword());
    ASSERT_EQ(call(service.baseUrl(), "PUT", likePath(collections[0]), bearer(listed)).first, ok) << service.output().toStdString();
    HoldingProgram locking(QDir(service.root()).filePath(QStringLiteral("accounts.sqlite")), HoldingProgram::writeLock());
    ASSERT_TRUE(locking.held()) << locking.output().toStdString();

    EXPECT_TRUE(service.endWith(SIGTERM)) << "the stop waited for the other program";
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(service.output().contains(QStringLiteral("another program holds the file locked; the log stays beside it")))
        << service.output().toStdString();
    ASSERT_TRUE(locking.letGo()) << locking.output().toStdString();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_EQ(liked(service.baseUrl(), listed).value_or(QStringList()), QStringList{QString::fromUtf8(collections[0])});
}
