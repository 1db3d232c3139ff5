#include "foundation/Console.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Fatal.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"
#include "support/TestSupport.h"
#include "support/UnaddressedSessionBus.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velora;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Sets an environment variable (unsets it for none) and puts back what it was.
class SavedVariable {
public:
    SavedVariable(const char* name, const std::optional<QString>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        set(value);
    }
    ~SavedVariable()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    void set(const std::optional<QString>& value) const
    {
        if (value)
            qputenv(name_, QFile::encodeName(*value));
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A folder of another user's: made so where the test may, else one of root's.
QString anotherUsersFolder(const QString& path)
{
    if (::geteuid() != 0)
        return QStringLiteral("/");
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    return path;
}

QString privateFolder(const QString& path, mode_t mode = 0700)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

TEST(Date, KeepsMicrosecondsThroughConversions)
{
    const auto a = Date::fromMicroseconds(1'700'000'000'123'456);
    const auto b = a.addingMicroseconds(1);
    EXPECT_LT(a, b);
    EXPECT_EQ(b.timeIntervalSince(a), 1e-6);
    EXPECT_EQ(Date::fromSeconds(a.secondsSinceEpoch()).microseconds(), a.microseconds());
    EXPECT_LT(Date::distantPast(), Date::fromMicroseconds(0));
    EXPECT_EQ(Date::distantPast().toDateTime().date().year(), 1);
}

TEST(Paths, FollowTheXdgEnvironment)
{
    test::TemporaryXdgDirs dirs;
    EXPECT_EQ(paths::configDir(), dirs.root() + "/config/Velora");
    EXPECT_EQ(paths::dataDir(), dirs.root() + "/data/Velora");
    EXPECT_EQ(paths::cacheDir(), dirs.root() + "/cache/Velora");
    EXPECT_TRUE(QDir(paths::cacheDir()).exists());
}

TEST(Paths, RelativeXdgValuesAreIgnored)
{
    test::TemporaryXdgDirs dirs;
    const QString home = dirs.root() + QStringLiteral("/home");
    const SavedVariable homeVariable("HOME", home);
    const QString workingFolder = QDir::currentPath();
    QDir().mkpath(dirs.root() + QStringLiteral("/cwd"));
    ASSERT_TRUE(QDir::setCurrent(dirs.root() + QStringLiteral("/cwd")));
    struct Row {
        const char* variable;
        std::optional<QString> value;
        std::function<QString()> dir;
        QString expected;
    };
    const std::vector<Row> rows{
        {"XDG_CONFIG_HOME", QStringLiteral("config"), paths::configDir, home + QStringLiteral("/.config/Velora")},
        {"XDG_DATA_HOME", QStringLiteral("./data"), paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_CACHE_HOME", QStringLiteral("~/cache"), paths::cacheDir, home + QStringLiteral("/.cache/Velora")},
        {"XDG_STATE_HOME", QStringLiteral("state/"), paths::stateDir, home + QStringLiteral("/.local/state/Velora")},
        {"XDG_DATA_HOME", QString(), paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_DATA_HOME", std::nullopt, paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_DATA_HOME", dirs.root() + QStringLiteral("/absolute"), paths::dataDir,
         dirs.root() + QStringLiteral("/absolute/Velora")},
    };
    for (const Row& row : rows) {
        const SavedVariable variable(row.variable, row.value);
        EXPECT_EQ(row.dir(), row.expected) << row.variable << "=" << row.value.value_or("(unset)").toStdString();
    }
    EXPECT_EQ(QDir(dirs.root() + QStringLiteral("/cwd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList())
        << "nothing lands in the working folder";
    QDir::setCurrent(workingFolder);

    const SavedVariable systemDirs("XDG_CONFIG_DIRS", QStringLiteral("relative:/etc/one::/etc/two"));
    EXPECT_EQ(paths::baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")),
              (QStringList{QStringLiteral("/etc/one"), QStringLiteral("/etc/two")}));
    systemDirs.set(QString());
    EXPECT_EQ(paths::baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")), QStringList{QStringLiteral("/etc/xdg")});
}

TEST(Paths, TheRuntimeFolderIsTheUsersOwnOrNone)
{
    QTemporaryDir root;
    const QString temporary = privateFolder(root.filePath(QStringLiteral("tmp")), 01777);
    const SavedVariable tmpdir("TMPDIR", temporary);
    const QString fallback = temporary + QStringLiteral("/velora-runtime-") + QString::number(::geteuid());
    const QString own = privateFolder(root.filePath(QStringLiteral("run")));
    struct Row {
        const char* name;
        std::function<std::optional<QString>()> runtime;  // XDG_RUNTIME_DIR
        std::function<void()> prepareFallback;
        std::optional<QString> expected;
    };
    const auto nothing = [] {};
    const std::vector<Row> rows{
        {"the user's private folder", [&] { return own; }, nothing, own},
        {"unset", [] { return std::nullopt; }, nothing, fallback},
        {"missing", [&] { return root.filePath(QStringLiteral("missing")); }, nothing, fallback},
        {"relative", [] { return QStringLiteral("run"); }, nothing, fallback},
        {"others may enter", [&] { return privateFolder(root.filePath(QStringLiteral("open")), 0755); }, nothing, fallback},
        {"another user's", [&] { return anotherUsersFolder(root.filePath(QStringLiteral("theirs"))); }, nothing, fallback},
        {"a link to the user's folder",
         [&] {
             QFile::link(own, root.filePath(QStringLiteral("link")));
             return root.filePath(QStringLiteral("link"));
         },
         nothing, fallback},
        {"fallback already there and private", [] { return std::nullopt; }, [&] { privateFolder(fallback); }, fallback},
        {"fallback others may enter", [] { return std::nullopt; }, [&] { privateFolder(fallback, 0777); }, std::nullopt},
        {"fallback another user's", [] { return std::nullopt; }, [&] { anotherUsersFolder(fallback); }, std::nullopt},
        {"fallback a link to the user's folder", [] { return std::nullopt; }, [&] { QFile::link(own, fallback); },
         std::nullopt},
        {"fallback a file",
         [] { return std::nullopt; },
         [&] {
             QFile file(fallback);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        row.prepareFallback();
        const SavedVariable runtime("XDG_RUNTIME_DIR", row.runtime());
        EXPECT_EQ(paths::runtimeDir(), row.expected) << row.name;
        if (row.expected == fallback) {
            EXPECT_EQ(modeOf(fallback), mode_t(0700)) << row.name;
        }
    }
}

TEST(Console, LinesReachTheCapture)
{
    test::ConsoleCapture capture;
    console("Received error boom");
    EXPECT_EQ(capture.lines(), QStringList{"Received error boom"});
}

TEST(Error, DescribeGivesTheMessage)
{
    EXPECT_EQ(describe(std::make_exception_ptr(Error("broken"))), "broken");
    EXPECT_EQ(describe({}), "");
}

TEST(FatalDeathTest, PrintsAndAborts)
{
    EXPECT_DEATH(fatal("Must override"), "Must override");
}

TEST(SessionBus, WithoutAnAddressNothingIsDialled)
{
    const test::UnaddressedSessionBus unaddressed;
    EXPECT_FALSE(sessionBus().isConnected());
    EXPECT_EQ(unaddressed.dials(), 0);
}
