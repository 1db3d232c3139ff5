#include "CatalogueFixture.h"
#include "support/ChildProcess.h"
#include "support/ForeignListener.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace velora;
using namespace velora::test;

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// What a name is, as far as a refusal may change it: kind, mode, owner, names and bytes.
std::string described(const QString& path)
{
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        return "nothing";
    std::string text = std::to_string(info.st_mode) + " uid " + std::to_string(info.st_uid) + " links " +
                       std::to_string(info.st_nlink) + " size " + std::to_string(info.st_size);
    QFile file(path);
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        text += " sum " + std::to_string(qHash(file.readAll()));
    return text;
}

// The first line of the answer to a plain GET.
std::string statusOfGet(const QUrl& base, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    if (!socket.waitForConnected(10000))
        return "not connected";
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(base.port()) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n")).toStdString();
}

// Whether the process has its handler for `signal` in place, from what the kernel says of it.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// What scripts/run does: a missing or empty catalogue folder is made and the sample asked for.
bool startAsTheRunScriptDoes(ServiceProgram& service)
{
    const QDir root(service.root());
    const bool fresh = !root.exists() || root.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QDir().mkpath(service.root());
    service.launch(fresh);
    return service.serving();
}

} // namespace

// The folder, each file the service keeps or reads there, and the folders of its pictures are
// trusted only when they are this user's alone and what they should be: otherwise the start ends,
// naming the file and what is wrong, and nothing there or elsewhere is changed.
TEST(CatalogueServerFolder, WhatIsNotThisUsersAloneOrNotWhatItShouldBeIsRefusedAndLeftAsItIs)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    const QDir root(service.root());
    const QDir outside = QFileInfo(service.root()).dir();
    // Another file of this user's, elsewhere, that links may point at.
    const QString victim = outside.filePath(QStringLiteral("victim"));
    const QString aside = outside.filePath(QStringLiteral("aside"));
    const QString picture = QStringLiteral("pictures/First-Light/small.jpg");
    const uid_t user = ::geteuid();
    const uid_t other = otherUser(1);

    enum class Spoil { othersWrite, otherOwner, symlink, hardLink, fifo, folder };
    struct Row {
        QString name;
        Spoil spoil;
        QString said;
    };
    const QString plain = QStringLiteral(", not a plain file");
    const QString owned = QStringLiteral("is owned by user %1, not by user %2 this service runs as").arg(other).arg(user);
    std::vector<Row> rows{
        {QString(), Spoil::othersWrite, QStringLiteral("can be written by other users (mode 777)")},
        {QString(), Spoil::otherOwner, owned},
        {QStringLiteral("pictures"), Spoil::othersWrite, QStringLiteral("can be written by other users (mode 777)")},
        {QStringLiteral("pictures/First-Light"), Spoil::otherOwner, owned},
        {QStringLiteral("pictures/First-Light"), Spoil::symlink, QStringLiteral("is a symbolic link, not a folder")},
    };
    for (const QString& file : {QStringLiteral("catalogue.json"), QStringLiteral("accounts.json"),
                                QStringLiteral("accounts.sqlite"), QStringLiteral("accounts.sqlite-wal"),
                                QStringLiteral("accounts.sqlite-shm"), picture})
        rows.insert(rows.end(), {{file, Spoil::othersWrite, QStringLiteral("can be written by other users (mode 666)")},
                                 {file, Spoil::otherOwner, owned},
                                 {file, Spoil::symlink, QStringLiteral("is a symbolic link") + plain},
                                 {file, Spoil::hardLink, QStringLiteral("has 2 names (hard links), not one")},
                                 {file, Spoil::fifo, QStringLiteral("is a FIFO") + plain},
                                 {file, Spoil::folder, QStringLiteral("is a folder") + plain}});

    for (const Row& row : rows) {
        const QString path = row.name.isEmpty() ? service.root() : root.filePath(row.name);
        SCOPED_TRACE(path.toStdString() + " " + std::to_string(int(row.spoil)));
        if (row.spoil == Spoil::otherOwner && user != 0) {
            std::cout << "[ skipped  ] " << path.toStdString() << " of another user: only root can give it away\n";
            continue;
        }
        const QByteArray name = encoded(path);
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("another file here\n");
        }
        ::chmod(encoded(victim).constData(), 0644);
        // The log and its index are gone after a stop: here they are empty, as SQLite may leave them.
        const bool made = !QFileInfo::exists(path);
        if (made)
            ::close(::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        const bool moved = row.spoil == Spoil::symlink || row.spoil == Spoil::hardLink || row.spoil == Spoil::fifo ||
                           row.spoil == Spoil::folder;
        if (moved) {
            ASSERT_EQ(::rename(name.constData(), encoded(aside).constData()), 0);
        }
        switch (row.spoil) {
        case Spoil::othersWrite:
            ::chmod(name.constData(), S_ISDIR(before.st_mode) ? 0777 : 0666);
            break;
        case Spoil::otherOwner:
            ASSERT_EQ(::chown(name.constData(), other, other), 0);
            break;
        case Spoil::symlink:
            ASSERT_EQ(::symlink(encoded(S_ISDIR(before.st_mode) ? aside : victim).constData(), name.constData()), 0);
            break;
        case Spoil::hardLink:
            ASSERT_EQ(::link(encoded(victim).constData(), name.constData()), 0);
            break;
        case Spoil::fifo:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case Spoil::folder:
            ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
            break;
        }
        const std::string spoilt = described(path);
        const std::string victimBefore = described(victim);
        const std::string accountsBefore = described(root.filePath(QStringLiteral("accounts.sqlite")));

        EXPECT_FALSE(service.start()) << "served";
        service.stop();
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.output().contains(path + QLatin1Char(' ') + row.said + QStringLiteral("; it is left as it is")))
            << service.output().toStdString();
        EXPECT_EQ(described(path), spoilt);
        EXPECT_EQ(described(victim), victimBefore);
        if (row.name != QLatin1String("accounts.sqlite")) {
            EXPECT_EQ(described(root.filePath(QStringLiteral("accounts.sqlite"))), accountsBefore);
        }

        if (row.spoil == Spoil::folder)
            ::rmdir(name.constData());
        else if (moved)
            ::unlink(name.constData());
        if (moved) {
            ASSERT_EQ(::rename(encoded(aside).constData(), name.constData()), 0);
        }
        ASSERT_EQ(::chown(name.constData(), before.st_uid, before.st_gid), 0);
        ::chmod(name.constData(), before.st_mode & 07777);
        if (made)
            ::unlink(name.constData());
    }
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_EQ(statusOfGet(service.baseUrl(), "/" + picture.toUtf8()), "HTTP/1.1 200 OK");
}

// A picture that stops being this user's alone while the service runs is not served.
TEST(CatalogueServerFolder, APictureNoLongerThisUsersAloneIsNotServed)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const QString picture = QDir(service.root()).filePath(QStringLiteral("pictures/First-Light/small.jpg"));
    const QString elsewhere = QFileInfo(service.root()).dir().filePath(QStringLiteral("elsewhere.jpg"));
    ASSERT_TRUE(QFile::copy(picture, elsewhere));
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_TRUE(QFile::link(elsewhere, picture));
    EXPECT_EQ(statusOfGet(service.baseUrl(), "/pictures/First-Light/small.jpg"), "HTTP/1.1 404 Not Found");
    const QString said = picture + QStringLiteral(" is a symbolic link, not a plain file");
    EXPECT_TRUE(waitUntil([&] { return service.output().contains(said); })) << service.output().toStdString();
}

// The first run's sample, ended by a signal at any moment of its drawing, leaves a folder the
// next run serves; a stop signal ends it with status 0 and a line.
TEST(CatalogueServerFolder, ARunEndedWhileItsSampleIsDrawnLeavesAFolderTheNextRunServes)
{
    const std::pair<const char*, int> stops[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto& [what, signal] : stops) {
        SCOPED_TRACE(what);
        ServiceProgram service{ServiceProgram::Unstarted{}};
        QDir().mkpath(service.root());
        service.launch(true);
        const QString outside = QFileInfo(service.root()).path();
        // Some pictures are drawn and more are to come.
        const auto drawn = [&] {
            QDirIterator pictures(outside, {QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden,
                                  QDirIterator::Subdirectories);
            return pictures.hasNext();
        };
        ASSERT_TRUE(waitUntil([&] { return drawn() || service.pid() == 0; }, std::chrono::seconds(60)));
        ASSERT_FALSE(service.output().contains(QStringLiteral("serving %1 at").arg(service.root())))
            << "drawn before the signal";
        ASSERT_TRUE(service.endWith(signal));
        if (signal != SIGKILL) {
            EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << service.output().toStdString();
            EXPECT_EQ(service.exitCode(), 0) << service.output().toStdString();
            EXPECT_TRUE(service.output().contains(QStringLiteral("stopping"))) << service.output().toStdString();
            // What it drew is gone with it.
            EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("catalogue")});
        }
        EXPECT_TRUE(startAsTheRunScriptDoes(service)) << service.output().toStdString();
        EXPECT_EQ(statusOfGet(service.baseUrl(), "/pictures/First-Light/original.jpg"), "HTTP/1.1 200 OK");
    }
}

// A stop signal during a start ends it with status 0 and a line, as one while it serves does.
// Another program holds the accounts file locked meanwhile, so the start cannot serve first.
TEST(CatalogueServerFolder, AStopWhileItStartsEndsItWithStatusZeroAndALine)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    sqlite3* db = nullptr;
    sqlite3_open(encoded(QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"))).constData(), &db);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    service.launch(false);
    ASSERT_TRUE(waitUntil([&] { return service.pid() == 0 || catches(service.pid(), SIGTERM); }, std::chrono::seconds(30)));
    EXPECT_TRUE(service.endWith(SIGTERM));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << service.output().toStdString();
    EXPECT_EQ(service.exitCode(), 0) << service.output().toStdString();
    EXPECT_TRUE(service.output().contains(QStringLiteral("stopping"))) << service.output().toStdString();
    EXPECT_FALSE(service.output().contains(QStringLiteral("serving %1 at").arg(service.root())))
        << service.output().toStdString();
}

// A copy of the folder made of links (cp -al) is refused in one start that names every file of it
// with more than one name, each left as it is.
TEST(CatalogueServerFolder, AFolderOfHardLinkedFilesIsRefusedNamingEachInOneStart)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    ChildProcess copy;
    copy.start(QStringLiteral("/bin/cp"), {QStringLiteral("-al"), service.root(), service.root() + QStringLiteral(".snapshot")});
    ASSERT_TRUE(copy.waitForFinished(60000));
    ASSERT_EQ(copy.exitCode(), 0);
    QStringList files;
    for (QDirIterator entries(service.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); entries.hasNext();)
        files << QDir(service.root()).relativeFilePath(entries.next());
    ASSERT_GT(files.size(), 3);

    EXPECT_FALSE(service.start()) << "served";
    EXPECT_EQ(service.exitCode(), 1);
    const QString output = service.output();
    EXPECT_EQ(output.count(QStringLiteral("hard links")), 1) << output.toStdString();
    QStringList unnamed;
    for (const QString& file : files)
        if (!output.contains(file + QStringLiteral(" (2 names)")))
            unnamed << file;
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.size() << " of " << files.size() << " not named: "
                                   << unnamed.join(QLatin1Char(' ')).toStdString() << "\n" << output.toStdString();
}
