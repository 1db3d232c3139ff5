// The service's accounts file beside other programs of its user: what it answered stays kept,
// and what waits for another program's lock holds up nothing else.
#include "CatalogueFixture.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Another program holding the file's write lock from its start (Python's sqlite3) until let go.
class LockingProgram {
public:
    explicit LockingProgram(const QString& file)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys\n"
                                                             "db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=20)\n"
                                                             "db.execute('BEGIN IMMEDIATE')\n"
                                                             "print('held', flush=True)\n"
                                                             "sys.stdin.readline()\n"
                                                             "db.execute('UPDATE account SET name = name')\n"
                                                             "db.execute('COMMIT')\n"
                                                             "db.close()\n"
                                                             "print('let go', flush=True)\n"),
                        file});
        held_ = waitUntil([&] {
            output_ += QString::fromUtf8(process_.readAll());
            return output_.contains(QStringLiteral("held")) || process_.state() == QProcess::NotRunning;
        }, std::chrono::seconds(20)) && output_.contains(QStringLiteral("held"));
    }
    bool held() const { return held_; }
    // Commits a write and closes the file; whether it did.
    bool letGo()
    {
        process_.write("\n");
        return waitUntil([&] {
            output_ += QString::fromUtf8(process_.readAll());
            return output_.contains(QStringLiteral("let go")) || process_.state() == QProcess::NotRunning;
        }, std::chrono::seconds(20)) && output_.contains(QStringLiteral("let go"));
    }
    QString output() const { return output_; }

private:
    ChildProcess process_;
    QString output_;
    bool held_ = false;
};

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
        LockingProgram locking(file);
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
