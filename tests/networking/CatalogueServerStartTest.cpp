#include "CatalogueFixture.h"
#include "SampleCatalogue.h"
#include "foundation/Error.h"
#include "support/ChildProcess.h"
#include "support/ForeignListener.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velora;
using namespace velora::test;

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The status line and the body of the answer to a plain GET.
std::pair<std::string, QByteArray> get(const QUrl& base, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    if (!socket.waitForConnected(10000))
        return {"not connected", {}};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(base.port()) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    return {answer.left(answer.indexOf("\r\n")).toStdString(), headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4)};
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("nothing");
}

// Everything a folder holds, hidden names and their contents included, links not followed.
QStringList everything(const QString& folder)
{
    QStringList found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        found.append(QDir(folder).relativeFilePath(entries.next()));
    found.sort();
    return found;
}

// The same, one path a line, as a failure shows it.
std::string listed(const QStringList& paths)
{
    return paths.join(QLatin1Char('\n')).toStdString();
}

// Whether the service started last ended without serving, with status 1.
bool refused(ServiceProgram& service)
{
    if (service.serving()) {
        ADD_FAILURE() << "served:\n" << service.output().toStdString();
        return false;
    }
    EXPECT_TRUE(service.waitForEnd());
    EXPECT_EQ(service.exitCode(), 1) << service.output().toStdString();
    return true;
}

// Names beside the catalogue folder where the sample of that folder is drawn.
QStringList drawingFolders(const QString& parent)
{
    return QDir(parent).entryList({QStringLiteral(".catalogue.drawing-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Starts that were killed while they drew the sample leave their drawing folders; the next whole
// start removes them, and nothing else: not a folder a live start draws in (it holds a lock on
// it), nor another user's, a link, a file, or another catalogue's.
TEST(CatalogueServerStart, AWholeStartRemovesTheDrawingFoldersOfKilledStartsAndNothingElse)
{
    ServiceProgram service{ServiceProgram::Unstarted{}};
    const QString parent = QFileInfo(service.root()).path();
    const QDir beside(parent);
    const auto path = [&](const char* name) { return beside.filePath(QLatin1String(name)); };

    ASSERT_TRUE(QDir().mkpath(path(".catalogue.drawing-LiveLive/pictures")));
    const int live = ::open(encoded(path(".catalogue.drawing-LiveLive")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_TRUE(QDir().mkpath(path(".catalogue.drawing-Linked12-target/kept")));
    ASSERT_TRUE(QFile::link(path(".catalogue.drawing-Linked12-target"), path(".catalogue.drawing-Linked12")));
    write(path(".catalogue.drawing-AFile123"), "a file");
    ASSERT_TRUE(QDir().mkpath(path(".second.drawing-Second12/pictures")));
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(path(".catalogue.drawing-Others12/pictures")));
        ASSERT_EQ(::chown(encoded(path(".catalogue.drawing-Others12")).constData(), otherUser(1), otherUser(1)), 0);
    } else {
        std::cout << "[ skipped  ] a drawing folder of another user: only root can give one away\n";
    }
    const QStringList kept = everything(parent);
    const QStringList planted = drawingFolders(parent);

    for (int kill = 0; kill < 2; ++kill) {
        const QStringList before = drawingFolders(parent);
        QDir().mkpath(service.root());
        service.launch(true);
        // A picture is drawn in a folder of its own.
        const auto drawn = [&] {
            for (const QString& name : drawingFolders(parent))
                if (!before.contains(name) && QDirIterator(beside.filePath(name), {QStringLiteral("*.jpg")}, QDir::Files,
                                                           QDirIterator::Subdirectories)
                                                  .hasNext())
                    return true;
            return false;
        };
        ASSERT_TRUE(waitUntil([&] { return drawn() || service.pid() == 0; }, std::chrono::seconds(60)))
            << service.output().toStdString();
        ASSERT_NE(service.pid(), 0) << service.output().toStdString();
        service.stop(true);
    }
    const QStringList drawn = drawingFolders(parent);
    ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const QString& name) { return !planted.contains(name); }))
        << "the last kill left what it drew";

    service.launch(true);
    ASSERT_TRUE(service.serving()) << service.output().toStdString();
    QStringList left = everything(parent);
    left.removeIf([](const QString& entry) { return entry == QLatin1String("catalogue") || entry.startsWith(QLatin1String("catalogue/")); });
    EXPECT_EQ(listed(left), listed(kept));
    ::close(live);
}

// A parent folder where others could rename or replace what is drawn (written by others without
// the sticky bit, or another user's) is refused before anything is drawn or said: the catalogue
// is never put into a folder of theirs, and the sample's password is not printed. In a sticky
// folder such as /tmp the sample is drawn as ever.
TEST(CatalogueServerStart, AParentFolderOthersCanRenameInIsRefusedBeforeAnythingIsDrawn)
{
    const uid_t user = ::geteuid();
    const uid_t other = otherUser(1);
    enum class Plant { nothing, theirFolderLinked, theirFolder };
    struct Row {
        const char* what;
        mode_t mode;
        bool theirs;
        Plant plant;
        QString said;
    };
    const QString openToOthers = QStringLiteral("can be written by other users and has no sticky bit (mode %1), so they "
                                                "can rename and replace what is in it");
    const Row rows[] = {
        {"written by all", 0777, false, Plant::nothing, openToOthers.arg(QStringLiteral("777"))},
        {"written by the group", 0770, false, Plant::nothing, openToOthers.arg(QStringLiteral("770"))},
        {"written by all, their folder linked as the catalogue", 0777, false, Plant::theirFolderLinked,
         openToOthers.arg(QStringLiteral("777"))},
        {"another user's", 0755, true, Plant::nothing,
         QStringLiteral("is owned by user %1, who can rename and replace what is in it").arg(other)},
        {"sticky, written by all", 01777, false, Plant::nothing, QString()},
        // The catalogue folder is judged, as the parent is, before anything is drawn.
        {"sticky, written by all, the catalogue folder another user's", 01777, false, Plant::theirFolder,
         QStringLiteral("is owned by user %1, not by user %2 this service runs as; it is left as it is").arg(other).arg(user)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if ((row.theirs || row.plant != Plant::nothing) && user != 0) {
            std::cout << "[ skipped  ] " << row.what << ": only root can give a folder to another user\n";
            continue;
        }
        ServiceProgram service{ServiceProgram::Unstarted{}};
        const QString parent = QFileInfo(service.root()).path();
        const QString theirs = QDir(parent).filePath(QStringLiteral("theirs"));
        if (row.plant == Plant::theirFolder) {
            ASSERT_TRUE(QDir().mkpath(service.root()));
            ASSERT_EQ(::chmod(encoded(service.root()).constData(), 0777), 0);
            ASSERT_EQ(::chown(encoded(service.root()).constData(), other, other), 0);
        }
        if (row.plant == Plant::theirFolderLinked) {
            ASSERT_TRUE(QDir().mkpath(theirs));
            ASSERT_EQ(::chmod(encoded(theirs).constData(), 0777), 0);
            ASSERT_EQ(::chown(encoded(theirs).constData(), other, other), 0);
            ASSERT_TRUE(QFile::link(theirs, service.root()));
            ASSERT_EQ(::lchown(encoded(service.root()).constData(), other, other), 0);
        }
        ASSERT_EQ(::chmod(encoded(parent).constData(), row.mode), 0);
        ASSERT_EQ(::chown(encoded(parent).constData(), row.theirs ? other : user, gid_t(-1)), 0);
        const QStringList before = everything(parent);

        service.launch(true);
        if (row.said.isEmpty()) {
            EXPECT_TRUE(service.serving()) << service.output().toStdString();
            continue;
        }
        const bool wasRefused = refused(service);
        EXPECT_EQ(listed(everything(parent)), listed(before));
        if (!wasRefused)
            continue;
        const QString said = row.plant == Plant::theirFolder
                                 ? service.root() + QLatin1Char(' ') + row.said
                                 : QStringLiteral("cannot draw the sample catalogue in %1: it %2").arg(parent, row.said);
        EXPECT_TRUE(service.output().contains(said)) << service.output().toStdString();
        EXPECT_FALSE(service.output().contains(QStringLiteral("password")));
    }
}

// The parent folder is judged again where the drawing is put in place: made writable by others
// while the sample is drawn, nothing is put there and the password is not printed.
TEST(CatalogueServerStart, AParentFolderOpenedToOthersWhileTheSampleIsDrawnTakesNothing)
{
    ServiceProgram service{ServiceProgram::Unstarted{}};
    const QString parent = QFileInfo(service.root()).path();
    service.launch(true);
    ASSERT_TRUE(waitUntil([&] {
        return QDirIterator(parent, {QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext() ||
               service.pid() == 0;
    }, std::chrono::seconds(60)));
    // Held while the folder is opened, so that the drawing cannot end first.
    ASSERT_EQ(::kill(pid_t(service.pid()), SIGSTOP), 0) << service.output().toStdString();
    ASSERT_EQ(::chmod(encoded(parent).constData(), 0777), 0);
    ASSERT_EQ(::kill(pid_t(service.pid()), SIGCONT), 0);
    if (!refused(service))
        return;
    EXPECT_TRUE(service.output().contains(
        QStringLiteral("cannot put the sample catalogue in %1: %2 can be written by other users and has no sticky bit (mode 777)")
            .arg(service.root(), parent)))
        << service.output().toStdString();
    EXPECT_FALSE(service.output().contains(QStringLiteral("password")));
    EXPECT_EQ(listed(everything(parent)), listed({})) << "something drawn was left";
}

// A folder refused for others writing it is said with its mode as it is, special bits included.
TEST(CatalogueServerStart, AFolderOthersCanWriteIsSaidWithItsModeAsItIs)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    const QString pictures = QDir(service.root()).filePath(QStringLiteral("pictures"));
    const std::pair<QString, mode_t> rows[] = {{service.root(), 01777}, {pictures, 02777}};
    for (const auto& [folder, mode] : rows) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_EQ(::chmod(encoded(folder).constData(), mode), 0);
        EXPECT_FALSE(service.start());
        EXPECT_TRUE(service.output().contains(
            QStringLiteral("%1 can be written by other users (mode %2); it is left as it is").arg(folder).arg(mode, 0, 8)))
            << service.output().toStdString();
        ::chmod(encoded(folder).constData(), 0700);
    }
}

// An image's document lists the pictures that are served, judged the same way: through the
// folder the service opened, by what each file is.
TEST(CatalogueServerStart, AnImagesDocumentListsThePicturesServedAndNoOther)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    // The folder served is renamed away and an empty one put under its name.
    const QString moved = service.root() + QStringLiteral(".moved");
    ASSERT_EQ(::rename(encoded(service.root()).constData(), encoded(moved).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(service.root()));
    const QDir image(QDir(moved).filePath(QStringLiteral("pictures/First-Light")));
    // One picture becomes a link to a copy, one is gone.
    const QString elsewhere = QFileInfo(moved).dir().filePath(QStringLiteral("elsewhere.jpg"));
    ASSERT_TRUE(QFile::copy(image.filePath(QStringLiteral("small.jpg")), elsewhere));
    ASSERT_TRUE(QFile::remove(image.filePath(QStringLiteral("small.jpg"))));
    ASSERT_TRUE(QFile::link(elsewhere, image.filePath(QStringLiteral("small.jpg"))));
    ASSERT_TRUE(QFile::remove(image.filePath(QStringLiteral("medium.jpg"))));

    const auto [status, body] = get(service.baseUrl(), "/api/v1/images/First-Light");
    ASSERT_EQ(status, "HTTP/1.1 200 OK");
    const QJsonObject urls = QJsonDocument::fromJson(body).object().value(QStringLiteral("urls")).toObject();
    const std::pair<const char*, bool> kinds[] = {{"original", true}, {"large", true}, {"medium", false}, {"small", false}};
    for (const auto& [kind, served] : kinds) {
        SCOPED_TRACE(kind);
        const QByteArray picture = "/pictures/First-Light/" + QByteArray(kind) + ".jpg";
        EXPECT_EQ(get(service.baseUrl(), picture).first, served ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found");
        EXPECT_EQ(urls.value(QLatin1String(kind)).toString().toStdString(),
                  served ? service.baseUrl().resolved(QUrl(QString::fromLatin1(picture.mid(1)))).toString().toStdString()
                         : "");
    }
}

// --generate replaces no file it did not make: into a catalogue folder that holds what a sample
// would put there, it draws nothing and leaves that as it is.
TEST(CatalogueServerStart, GenerateReplacesNoFileItDidNotMake)
{
    const std::pair<const char*, const char*> rows[] = {
        {"accounts.json", R"({"accounts": [{"token": "the user's own token"}]})"},
        {"pictures/mine.jpg", "the user's picture"},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        ServiceProgram service{ServiceProgram::Unstarted{}};
        const QString file = QDir(service.root()).filePath(QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        write(file, bytes);
        const QString parent = QFileInfo(service.root()).path();
        const QStringList before = everything(parent);

        service.launch(true);
        const bool wasRefused = refused(service);
        EXPECT_EQ(read(file).toStdString(), bytes);
        EXPECT_EQ(listed(everything(parent)), listed(before));
        if (!wasRefused)
            continue;
        EXPECT_TRUE(service.output().contains(
            QStringLiteral("cannot write a sample catalogue into %1: it holds %2 already, which is left as it is")
                .arg(service.root(), QString::fromLatin1(name).section(QLatin1Char('/'), 0, 0))))
            << service.output().toStdString();
        EXPECT_FALSE(service.output().contains(QStringLiteral("password")));
    }
}

// Nor one made while it draws, in a folder that holds other files already: what it moved there
// goes back, and what it drew goes.
TEST(CatalogueServerStart, GenerateReplacesNoFileMadeWhileItDraws)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("catalogue"));
    ASSERT_TRUE(QDir().mkpath(root));
    write(QDir(root).filePath(QStringLiteral("notes")), "the user's notes");
    const QString accounts = QDir(root).filePath(QStringLiteral("accounts.json"));
    bool made = false;
    EXPECT_THROW(catalogue::generateSampleCatalogue(root, nullptr,
                                                    [&] {
                                                        if (!std::exchange(made, true))
                                                            write(accounts, "the user's own");
                                                        return false;
                                                    }),
                 Error);
    EXPECT_EQ(read(accounts).toStdString(), "the user's own");
    EXPECT_EQ(listed(everything(dir.path())), "catalogue\ncatalogue/accounts.json\ncatalogue/notes");
}

// A stop signal sent before the service could take it (held blocked by the program that started
// it, across exec) ends the start with status 0 and its line, as one sent later does.
TEST(CatalogueServerStart, AStopSignalSentBeforeItCouldBeTakenEndsTheStartWithALine)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("catalogue"));
        ChildProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.setChildProcessModifier([signal] {
            sigset_t held;
            sigemptyset(&held);
            sigaddset(&held, signal);
            ::sigprocmask(SIG_BLOCK, &held, nullptr);
            ::raise(signal);
        });
        service.start(QStringLiteral(VELORA_CATALOGUE_SERVER),
                      {QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--generate")});
        QString output;
        waitUntil([&] {
            output += QString::fromUtf8(service.readAll());
            return output.contains(QStringLiteral("serving %1 at").arg(root)) || service.state() == QProcess::NotRunning;
        }, std::chrono::seconds(60));
        output += QString::fromUtf8(service.readAll());
        EXPECT_EQ(service.state(), QProcess::NotRunning) << output.toStdString();
        service.waitForFinished(20000);
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(service.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("stopping before serving: nothing is left half made"))) << output.toStdString();
        EXPECT_EQ(listed(everything(dir.path())), "") << "nothing is left drawn";
    }
}

// A catalogue of many more sections is served whole while its largest answer is within the bound
// of one answer; one past it is refused at start in words naming the bound, not served as resets.
TEST(CatalogueServerStart, ACatalogueWhoseAnswersPassTheBoundIsRefusedAtStartNamingIt)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    service.stop();
    const QString path = QDir(service.root()).filePath(QStringLiteral("catalogue.json"));
    const QJsonObject sample = QJsonDocument::fromJson(read(path)).object();
    QJsonArray segments;
    for (const QJsonValue& collection : sample[QStringLiteral("collections")].toArray())
        segments.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("collection")}, {QStringLiteral("id"), collection[QStringLiteral("id")]}});
    const auto withSections = [&](int more) {
        QJsonObject catalogue = sample;
        QJsonArray sections = catalogue[QStringLiteral("sections")].toArray();
        for (int i = 0; i < more; ++i)
            sections.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("more-%1").arg(i)},
                                        {QStringLiteral("style"), QStringLiteral("grid")},
                                        {QStringLiteral("order"), 100 + i},
                                        {QStringLiteral("segments"), segments}});
        catalogue[QStringLiteral("sections")] = sections;
        write(path, QJsonDocument(catalogue).toJson(QJsonDocument::Compact));
    };

    // About 4 KB each as an answer: 1,000 more are within the bound, 8,000 more past it.
    withSections(1000);
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const auto [status, body] = get(service.baseUrl(), "/api/v1/sections");
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_EQ(QJsonDocument::fromJson(body).array().size(), sample[QStringLiteral("sections")].toArray().size() + 1000);
    service.stop();

    withSections(8000);
    EXPECT_FALSE(service.start()) << "served";
    EXPECT_EQ(service.exitCode(), 1);
    EXPECT_TRUE(service.output().contains(QStringLiteral("catalogue.json cannot be served: its list of sections (/api/v1/sections) "
                                                         "would be an answer of ")))
        << service.output().toStdString();
    EXPECT_TRUE(service.output().contains(QStringLiteral("more than the 24 MiB the service sends as one answer")))
        << service.output().toStdString();
}
