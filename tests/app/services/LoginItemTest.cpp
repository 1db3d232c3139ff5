/*
 * Checks how the login item reads, writes and removes its autostart desktop entry. The fixture
 * points the user's and the system's configuration folders into a temporary directory; the tests
 * put entry files there, switch a LoginItem on or off, and read back its state, the file and the
 * console. A user's file takes precedence over a system file of the same name. Entries without the
 * app's own label count as foreign: they read as off and are left as they are.
 */
#include "LoginItem/AutostartEntry.h"
#include "LoginItem/LoginItem.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

const QString fileName = QStringLiteral("com.oxlune.Velora.LoginItem.desktop");

// The body is appended straight after the Exec line, so its keys belong to the [Desktop Entry]
// group until it opens another group itself.
QString entry(const QString& body)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Velora\nExec=/usr/bin/velora --login-item\n") + body;
}

// This label is what tells the app's own entry from a foreign one with the same file name.
const QString ours = QStringLiteral("X-Velora-Label=com.oxlune.Velora.LoginItem\n");

class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest()
    {
        // The environment belongs to the whole process, so the old value is kept for the tests
        // that run after this one. The temporary directory already exists here, as members are
        // built before the constructor's body runs.
        saved_ = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", systemDir().toUtf8());
    }
    ~LoginItemTest() override { qputenv("XDG_CONFIG_DIRS", saved_); }

    QString userDir() const { return dirs.root() + QStringLiteral("/config"); }
    QString systemDir() const { return dirs.root() + QStringLiteral("/system"); }
    QString userEntry() const { return userDir() + QStringLiteral("/autostart/") + fileName; }

    // Replaces a whole file, since opening with WriteOnly truncates it. A failed ASSERT_TRUE
    // leaves just this helper, not the calling test, and it needs the helper to return void.
    static void put(const QString& folder, const QString& text)
    {
        QDir().mkpath(folder + QStringLiteral("/autostart"));
        QFile file(folder + QStringLiteral("/autostart/") + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // A missing file reads as an empty string, so callers that must tell the two apart check with
    // QFile::exists.
    QString userText() const
    {
        QFile file(userEntry());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TemporaryXdgDirs dirs;
    QByteArray saved_;
};

TEST_F(LoginItemTest, TheFirstEntryByPrecedenceDecidesAndOnlyOursCountsWhenSwitchedOn)
{
    struct Row {
        const char* name;
        QString user;    // empty: no file
        QString system;  // empty: no file
        bool enabled;
    };
    const QString on = entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=true\n"));
    const QString off = entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=false\n"));
    // The switch has to be exactly true, and a file with a syntax error counts as off as a whole:
    // in the row with a key twice both copies say true, yet the result is false. Where the user's
    // file is off and the system's is on, the user's decides.
    const std::vector<Row> rows{
        {"no entry", {}, {}, false},
        {"ours, on", on, {}, true},
        {"ours, off", off, {}, false},
        {"ours, switch missing", entry(ours), {}, false},
        {"ours, switch not a boolean", entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=yes\n")), {}, false},
        {"ours, hidden", entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=true\nHidden=true\n")), {}, false},
        {"foreign: no label", entry(QStringLiteral("X-GNOME-Autostart-enabled=true\n")), {}, false},
        {"foreign: another label",
         entry(QStringLiteral("X-Velora-Label=org.other\nX-GNOME-Autostart-enabled=true\n")), {}, false},
        {"broken: no group", QStringLiteral("X-GNOME-Autostart-enabled=true\n") + ours, {}, false},
        {"broken: a stray line", on + QStringLiteral("not a key\n"), {}, false},
        {"broken: a key twice", on + QStringLiteral("X-GNOME-Autostart-enabled=true\n"), {}, false},
        {"system entry alone", {}, on, true},
        {"the user's entry hides the system one", off, on, false},
        {"another group's keys do not count",
         QStringLiteral("[Desktop Entry]\nType=Application\n") + ours + QStringLiteral("[Other]\nX-GNOME-Autostart-enabled=true\n"),
         {}, false},
    };
    for (const Row& row : rows) {
        // Both folders are emptied for each row, or a file from the row before could decide the
        // result.
        QDir(userDir() + QStringLiteral("/autostart")).removeRecursively();
        QDir(systemDir() + QStringLiteral("/autostart")).removeRecursively();
        if (!row.user.isEmpty())
            put(userDir(), row.user);
        if (!row.system.isEmpty())
            put(systemDir(), row.system);
        EXPECT_EQ(LoginItem().enable(), row.enabled) << row.name;
    }
    put(userDir(), on);
    // The entry on disk is on and ours, yet without an identifier there is nothing to look up, so
    // the answer is off.
    EXPECT_FALSE(LoginItem(std::nullopt).enable()) << "no identifier";
    LoginItem item;
    EXPECT_EQ(item.property("bundleIdentifier").toString(), "com.oxlune.Velora.LoginItem");
    EXPECT_EQ(item.property("enable").toBool(), true) << "readable by name";
}

TEST_F(LoginItemTest, WritingQuotesTheProgramPathAndReadsBackItsArguments)
{
    struct Row {
        const char* name;
        QString program;
        QString execLine;  // as the file holds it
    };
    // The path passes through two layers. Exec quoting wraps it in double quotes and puts a
    // backslash before a double quote, backquote, dollar or backslash; the file's string escaping
    // then doubles each backslash. One backslash in the path thus becomes two and then four in the
    // file. A percent sign is doubled instead and needs no quotes.
    const std::vector<Row> rows{
        {"plain", QStringLiteral("/usr/bin/velora"), QStringLiteral("Exec=/usr/bin/velora --login-item")},
        {"spaces", QStringLiteral("/home/a b/My Apps/velora"), QStringLiteral("Exec=\"/home/a b/My Apps/velora\" --login-item")},
        {"double quote", QStringLiteral("/opt/say\"hi/velora"), QStringLiteral("Exec=\"/opt/say\\\\\"hi/velora\" --login-item")},
        {"single quote", QStringLiteral("/opt/it's/velora"), QStringLiteral("Exec=\"/opt/it's/velora\" --login-item")},
        {"percent", QStringLiteral("/opt/100%/velora"), QStringLiteral("Exec=/opt/100%%/velora --login-item")},
        {"dollar", QStringLiteral("/opt/$HOME/velora"), QStringLiteral("Exec=\"/opt/\\\\$HOME/velora\" --login-item")},
        {"backslash", QStringLiteral("/opt/back\\slash/velora"),
         QStringLiteral("Exec=\"/opt/back\\\\\\\\slash/velora\" --login-item")},
        {"backquote", QStringLiteral("/opt/`id`/velora"), QStringLiteral("Exec=\"/opt/\\\\`id\\\\`/velora\" --login-item")},
    };
    for (const Row& row : rows) {
        LoginItem item(LoginItem::mainBundleIdentifier, row.program);
        // Made anew for each row, so that a message is reported against the path that caused it.
        ConsoleCapture console;
        item.setEnable(true);
        EXPECT_TRUE(console.lines().isEmpty()) << row.name;
        EXPECT_TRUE(item.enable()) << row.name;
        const QStringList lines = userText().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(row.execLine)) << row.name << ": " << userText().toStdString();
        // Parsing and splitting together undo both layers, so the first argument must be the
        // original path, with spaces and signs intact.
        const auto parsed = autostart::parseDesktopEntry(userText());
        ASSERT_TRUE(parsed) << row.name;
        EXPECT_EQ(autostart::execArguments(parsed->value(QStringLiteral("Exec"))),
                  (QStringList{row.program, QStringLiteral("--login-item")}))
            << row.name;
        item.setEnable(false);
        // With no system entry to hide, switching off deletes the file instead of writing one that
        // says off.
        EXPECT_FALSE(QFile::exists(userEntry())) << row.name;
        EXPECT_FALSE(item.enable()) << row.name;
    }
}

TEST_F(LoginItemTest, WritingLeavesForeignEntriesAloneAndSaysWhenItCannot)
{
    const QString foreign = entry(QStringLiteral("X-GNOME-Autostart-enabled=true\n"));
    put(userDir(), foreign);
    // Both directions must fail: switching on may not overwrite the foreign file, and switching
    // off may not delete it.
    for (const bool value : {true, false}) {
        ConsoleCapture console;
        LoginItem().setEnable(value);
        EXPECT_EQ(console.lines(), QStringList{QStringLiteral("SMLoginItemSetEnabled failed.")}) << value;
        EXPECT_EQ(userText(), foreign) << value;
    }

    QDir(userDir() + QStringLiteral("/autostart")).removeRecursively();
    // A regular file where the autostart folder belongs makes writing fail whatever rights the
    // test runs with, which read-only permissions would not do for root.
    QFile blocker(userDir() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConsoleCapture refused;
    LoginItem().setEnable(true);
    EXPECT_EQ(refused.lines(), QStringList{QStringLiteral("SMLoginItemSetEnabled failed.")});

    // Without an identifier the call ends earlier, with its own message instead of the general
    // failure.
    ConsoleCapture noIdentifier;
    LoginItem(std::nullopt).setEnable(true);
    EXPECT_EQ(noIdentifier.lines(), QStringList{QStringLiteral("Failed to get bundle identifier")});
}

TEST_F(LoginItemTest, SwitchingOffHidesASystemWideEntryOfOursWithTheUsersOwn)
{
    const QString system = entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=true\n"));
    put(systemDir(), system);
    LoginItem item(LoginItem::mainBundleIdentifier, QStringLiteral("/usr/bin/velora"));
    ASSERT_TRUE(item.enable());
    ConsoleCapture console;
    // Parses the file afresh at each call, as the steps below rewrite it. A missing or broken file
    // gives an empty map.
    const auto userEntryKeys = [&] { return autostart::parseDesktopEntry(userText()).value_or(QMap<QString, QString>()); };

    // The system file is not the user's to delete, so switching off writes a user entry of the
    // same name with Hidden=true. It carries the label, so that a later switch-on recognises it as
    // ours.
    item.setEnable(false);
    EXPECT_FALSE(item.enable());
    EXPECT_EQ(userEntryKeys().value(QStringLiteral("Hidden")), "true");
    EXPECT_EQ(userEntryKeys().value(QStringLiteral("X-Velora-Label")), "com.oxlune.Velora.LoginItem");

    item.setEnable(true);
    EXPECT_TRUE(item.enable());
    EXPECT_FALSE(userEntryKeys().contains(QStringLiteral("Hidden")));
    // Deleting the user's entry here would let the system one, which is on, show through again. It
    // has to be turned back into a hidden one.
    item.setEnable(false);
    EXPECT_FALSE(item.enable()) << "the user's entry on, the system one too";
    EXPECT_EQ(userEntryKeys().value(QStringLiteral("Hidden")), "true");

    // With the system file gone the hidden entry has no purpose, so switching off now removes it.
    QFile::remove(systemDir() + QStringLiteral("/autostart/") + fileName);
    item.setEnable(false);
    EXPECT_FALSE(QFile::exists(userEntry())) << "nothing left to hide";
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();

    const QString systemOff = entry(ours + QStringLiteral("X-GNOME-Autostart-enabled=false\n"));
    put(systemDir(), systemOff);
    item.setEnable(false);
    EXPECT_FALSE(QFile::exists(userEntry())) << "a system entry that is off needs no hiding";
}

TEST(AutostartEntry, BrokenExecQuotingReadsAsNothing)
{
    // In turn: a quote never closed, a dollar sign outside quotes, a backslash before a character
    // that takes none, and a percent sign with no code after it. Each makes the whole value
    // unreadable rather than giving part of the arguments.
    for (const QString& value : {QStringLiteral("\"/opt/open"), QStringLiteral("/opt/a$b"), QStringLiteral("\"a\\x\""),
                                 QStringLiteral("/opt/trailing%")})
        EXPECT_FALSE(autostart::execArguments(value)) << value.toStdString();
    EXPECT_EQ(autostart::execArguments(QStringLiteral("velora %f --login-item")),
              (QStringList{QStringLiteral("velora"), QStringLiteral("--login-item")}))
        << "field codes stand for nothing at login";
}

} // namespace
} // namespace velora::test
