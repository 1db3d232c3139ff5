/*
 * Checks how UserDefaults reads, writes and falls back for each preference, and how it divides the
 * sign-in token between the defaults file and a secret store. The fixture-based tests change
 * values through the setters or directly in the store, then restart to see what lasted. The token
 * tests build UserDefaults over a fake secret store that can refuse, hold, delay or lose calls. A
 * new start is a second UserDefaults over the same folder and the same secret store. Where the 5 s
 * limit matters, a virtual clock is installed before UserDefaults is created and moved forward by
 * hand.
 */
#include "SettingsFixture.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeSecretStore.h"

#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace velora;

namespace {

// Keeps "absent" apart from a stored false or zero: std::optional<bool>(false) gives a valid
// QVariant holding false, std::nullopt an invalid one.
template<class T>
QVariant variant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Reads through the typed getter, so that its fallback and type check are part of what is
// compared, not just the raw stored value.
struct Reading {
    const char* name;
    std::function<QVariant(const Preferences&)> read;
};

// Every preference, read as one comparable value (absent as an invalid QVariant).
const std::vector<Reading>& readings()
{
    // A preference added here also needs an entry in kFreshInstall and in the map of written
    // values, since both comparisons cover the full set of names.
    static const std::vector<Reading> all{
        {"token", [](const Preferences& p) { return variant(p.token()); }},
        {"version", [](const Preferences& p) { return variant(p.version()); }},
        {"menuEnabled", [](const Preferences& p) { return QVariant(p.menuEnabled()); }},
        {"closeMenuApp", [](const Preferences& p) { return variant(p.closeMenuApp()); }},
        {"shouldAskToKeepMenuApp", [](const Preferences& p) { return QVariant(p.shouldAskToKeepMenuApp()); }},
        {"supportAllDesktops", [](const Preferences& p) { return QVariant(p.supportAllDesktops()); }},
        {"notificationEnabled", [](const Preferences& p) { return QVariant(p.notificationEnabled()); }},
        {"isFirstLaunch", [](const Preferences& p) { return QVariant(p.isFirstLaunch()); }},
        {"numberOfSetImage", [](const Preferences& p) { return QVariant(p.numberOfSetImage()); }},
        {"numberOfAddedCollections", [](const Preferences& p) { return QVariant(p.numberOfAddedCollections()); }},
        {"lastCrashDate", [](const Preferences& p) { return QVariant::fromValue(p.lastCrashDate()); }},
        {"lastWallpaperChangeDate", [](const Preferences& p) { return variant(p.lastWallpaperChangeDate()); }},
        {"minLaunchCount", [](const Preferences& p) { return QVariant(p.minLaunchCount()); }},
        {"minImagesSetManually", [](const Preferences& p) { return QVariant(p.minImagesSetManually()); }},
        {"minCollectionsAddedToRoll", [](const Preferences& p) { return QVariant(p.minCollectionsAddedToRoll()); }},
        {"daysSinceCrash", [](const Preferences& p) { return QVariant(p.daysSinceCrash()); }},
    };
    return all;
}

// QVariantMap sorts by key, so the order of the readings does not matter, but their names must
// differ: a second entry of the same name would replace the first.
QVariantMap readAll(const Preferences& preferences)
{
    QVariantMap values;
    for (const auto& reading : readings())
        values.insert(reading.name, reading.read(preferences));
    return values;
}

// An invalid QVariant stands for a preference that has no fallback and must read as absent.
// closeMenuApp is one: false there would already be a choice the user made.
const QVariantMap kFreshInstall{
    {"token", QVariant()},
    {"version", QVariant()},
    {"menuEnabled", true},
    {"closeMenuApp", QVariant()},
    {"shouldAskToKeepMenuApp", true},
    {"supportAllDesktops", true},
    {"notificationEnabled", true},
    {"isFirstLaunch", true},
    {"numberOfSetImage", qint64(0)},
    {"numberOfAddedCollections", qint64(0)},
    {"lastCrashDate", QVariant::fromValue(Date::distantPast())},
    {"lastWallpaperChangeDate", QVariant()},
    {"minLaunchCount", qint64(2)},
    {"minImagesSetManually", qint64(5)},
    {"minCollectionsAddedToRoll", qint64(3)},
    {"daysSinceCrash", qint64(7)},
};

} // namespace

class PreferencesTest : public test::SettingsFixture {};

TEST_F(PreferencesTest, AFreshInstallationReadsTheFallbacks)
{
    const QVariantMap values = readAll(*defaults);
    // The names are compared first because value() gives an invalid QVariant for a missing key. A
    // lost "version" would otherwise pass as a correctly absent one.
    ASSERT_EQ(values.keys(), kFreshInstall.keys());
    for (auto it = kFreshInstall.begin(); it != kFreshInstall.end(); ++it)
        EXPECT_EQ(values.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(fileBytes().isEmpty()) << "registering fallbacks wrote the file";
}

TEST_F(PreferencesTest, EveryWriteIsReadBackAfterARestart)
{
    // The odd last digits catch any loss of precision: rounded to milliseconds, this date would
    // end in 000 instead of 001 microseconds.
    const Date crash = Date::fromMicroseconds(1'700'000'000'000'001);
    const Date change = Date::fromMicroseconds(1'700'000'100'000'002);
    // Each value written differs from its fallback, so a lost write shows up: minLaunchCount
    // becomes 13 where the fallback is 2. The numbers also differ from one another, which exposes
    // two keys that were mixed up.
    defaults->setToken(QStringLiteral("tok"));
    defaults->setVersion(QStringLiteral("1.2"));
    defaults->setMenuEnabled(false);
    defaults->setCloseMenuApp(true);
    defaults->setShouldAskToKeepMenuApp(false);
    defaults->setSupportAllDesktops(false);
    defaults->setNotificationEnabled(false);
    defaults->setIsFirstLaunch(false);
    defaults->setNumberOfSetImage(11);
    defaults->setNumberOfAddedCollections(12);
    defaults->setLastCrashDate(crash);
    defaults->setLastWallpaperChangeDate(change);
    defaults->setMinLaunchCount(13);
    defaults->setMinImagesSetManually(14);
    defaults->setMinCollectionsAddedToRoll(15);
    defaults->setDaysSinceCrash(16);
    const QVariantMap written{
        {"token", QStringLiteral("tok")},
        {"version", QStringLiteral("1.2")},
        {"menuEnabled", false},
        {"closeMenuApp", true},
        {"shouldAskToKeepMenuApp", false},
        {"supportAllDesktops", false},
        {"notificationEnabled", false},
        {"isFirstLaunch", false},
        {"numberOfSetImage", qint64(11)},
        {"numberOfAddedCollections", qint64(12)},
        {"lastCrashDate", QVariant::fromValue(crash)},
        {"lastWallpaperChangeDate", QVariant::fromValue(change)},
        {"minLaunchCount", qint64(13)},
        {"minImagesSetManually", qint64(14)},
        {"minCollectionsAddedToRoll", qint64(15)},
        {"daysSinceCrash", qint64(16)},
    };
    restart();
    // Comparing whole maps also covers the token, which comes back from the secret store and not
    // from the file.
    EXPECT_EQ(readAll(*defaults), written);
}

TEST_F(PreferencesTest, AnOptionalFlagSetAndThenClearedIsGoneNotFalse)
{
    defaults->setCloseMenuApp(false);
    // An optional equals false only when it holds false; an empty one does not. This line and the
    // check after clearing therefore tell the two states apart.
    EXPECT_EQ(defaults->closeMenuApp(), false);
    defaults->setCloseMenuApp(std::nullopt);
    EXPECT_EQ(defaults->closeMenuApp(), std::nullopt);
    // Clearing has to remove the key itself. A stored null or false could read as a choice after
    // the restart.
    EXPECT_FALSE(store->object("closeMenuApp").isValid());
    restart();
    EXPECT_EQ(defaults->closeMenuApp(), std::nullopt);
}

TEST_F(PreferencesTest, ClearingOptionalValuesRemovesTheirKeys)
{
    defaults->setVersion(QStringLiteral("1"));
    defaults->setLastWallpaperChangeDate(Date::now());
    defaults->setVersion(std::nullopt);
    defaults->setLastWallpaperChangeDate(std::nullopt);
    EXPECT_FALSE(store->object("version").isValid());
    EXPECT_FALSE(store->object("lastWallpaperChangeDate").isValid());
}

TEST_F(PreferencesTest, ARemovedFlagReadsItsFallbackAgain)
{
    defaults->setMenuEnabled(false);
    EXPECT_FALSE(defaults->menuEnabled());
    // The removal bypasses the setters, so the getter gives true only if it looks in the store
    // again and does not remember the false it wrote.
    store->removeObject("menuEnabled");
    EXPECT_TRUE(defaults->menuEnabled());
}

TEST_F(PreferencesTest, StoredValuesOfAnotherTypeReadAsTheFallbacks)
{
    // Text goes under keys that expect a flag, a date or a number. The text preference, version,
    // gets a flag below, which must not be read as the word "true".
    for (const char* key : {"menuEnabled", "closeMenuApp", "lastCrashDate", "lastWallpaperChangeDate", "minLaunchCount",
                            "numberOfSetImage"})
        store->setObject(key, QStringLiteral("surprise"));
    store->setObject("version", true);
    EXPECT_TRUE(defaults->menuEnabled());
    EXPECT_EQ(defaults->closeMenuApp(), std::nullopt);
    EXPECT_EQ(defaults->lastCrashDate(), Date::distantPast());
    EXPECT_EQ(defaults->lastWallpaperChangeDate(), std::nullopt);
    // The telling number: converting "surprise" would give 0, while the fallback is 2. For
    // numberOfSetImage the two coincide.
    EXPECT_EQ(defaults->minLaunchCount(), 2);
    EXPECT_EQ(defaults->numberOfSetImage(), 0);
    EXPECT_EQ(defaults->version(), std::nullopt);
}

TEST_F(PreferencesTest, TheTokenNeverReachesTheDefaultsFile)
{
    // Puts something into the file first, so that the search for the token below does not run over
    // an empty file.
    defaults->setMenuEnabled(false);
    defaults->setToken(QStringLiteral("secret-token-1"));
    EXPECT_EQ(defaults->token(), QStringLiteral("secret-token-1"));
    EXPECT_EQ(secrets->stored("token"), QStringLiteral("secret-token-1"));
    // Searches the raw bytes, which would reveal the token under any key; the next check covers
    // the key "token" alone.
    EXPECT_FALSE(fileBytes().contains("secret-token-1"));
    EXPECT_FALSE(store->object("token").isValid());

    defaults->setToken(std::nullopt);
    EXPECT_EQ(secrets->stored("token"), std::nullopt);
    EXPECT_EQ(defaults->token(), std::nullopt);
}

TEST_F(PreferencesTest, ATokenLeftInTheDefaultsMovesToTheSecretStoreAtTheNextStart)
{
    store->setObject("token", QStringLiteral("legacy-token"));
    // Both places hold a token here, and the one from the defaults file must win over "older".
    secrets->put("token", "older");
    // Without proof that the entry really was in the file, its absence after the restart would
    // show nothing.
    ASSERT_TRUE(fileBytes().contains("legacy-token"));

    restart();
    EXPECT_EQ(defaults->token(), QStringLiteral("legacy-token"));
    EXPECT_FALSE(store->object("token").isValid());
    EXPECT_FALSE(fileBytes().contains("legacy-token"));
}

TEST_F(PreferencesTest, ANonTextTokenEntryIsDroppedWithoutTouchingTheSecret)
{
    // A number cannot be a token, so there is nothing to move: the entry goes, and the secret
    // already kept stays as it is.
    store->setObject("token", qint64(42));
    secrets->put("token", "kept");
    restart();
    EXPECT_EQ(defaults->token(), QStringLiteral("kept"));
    EXPECT_FALSE(store->object("token").isValid());
}

// The defaults file keeps an earlier version's token until the secret store confirms it kept
// it; a token written later supersedes it.
TEST(TokenMove, TheOldEntryLeavesOnlyAfterAConfirmedWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    auto store = std::make_shared<DefaultsStore>(path);
    store->setObject("token", QStringLiteral("legacy-token"));
    const auto secrets = std::make_shared<test::FakeSecretStore>();
    // Replaces store with one read afresh from disk, so the checks after a start see what the file
    // holds and not what an earlier object remembered. The secret store carries over, as a keyring
    // does between runs.
    auto start = [&] {
        store = std::make_shared<DefaultsStore>(path);
        return UserDefaults::create(store, secrets);
    };

    secrets->refuseWrites(true);
    // The start tries to move the token and is refused. Dropping the file's entry now would leave
    // the token in neither place.
    start();
    EXPECT_EQ(store->object("token"), QVariant(QStringLiteral("legacy-token")));

    secrets->refuseWrites(false);
    // The move is tried again at the next start, so one refusal only postpones it.
    auto defaults = start();
    EXPECT_EQ(defaults->token(), QStringLiteral("legacy-token"));
    EXPECT_FALSE(store->object("token").isValid());

    // Puts the old entry back under a running UserDefaults, to see what ordinary sign-ins do to
    // it.
    store->setObject("token", QStringLiteral("legacy-token"));
    secrets->refuseWrites(true);
    // A refused sign-in has not replaced the old token anywhere lasting, so the entry stays. The
    // accepted one below removes it.
    defaults->setToken(QStringLiteral("refused"));
    EXPECT_TRUE(store->object("token").isValid());
    secrets->refuseWrites(false);
    defaults->setToken(QStringLiteral("newer"));
    EXPECT_FALSE(store->object("token").isValid());
    // Had the old entry survived, this start would have moved "legacy-token" over "newer", since
    // the file's token takes precedence.
    EXPECT_EQ(start()->token(), QStringLiteral("newer"));
}

// A keyring that keeps an earlier version's token only after its 5 s: the token leaves the
// defaults file then, not at some later start.
TEST(TokenMove, TheOldEntryLeavesWhenTheKeyringKeepsItLate)
{
    using namespace std::chrono_literals;
    const auto scheduler = rx::TestScheduler::create();
    // Has to be in place before UserDefaults::create, which begins the move, so that the 5 s limit
    // runs on virtual time.
    const rx::TestSchedulerScope scope(scheduler);
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    auto store = std::make_shared<DefaultsStore>(path);
    store->setObject("token", QStringLiteral("legacy-token"));
    const auto secrets = std::make_shared<test::FakeSecretStore>();
    secrets->answerAfter(8s);
    const auto defaults = UserDefaults::create(store, secrets);
    // 6 s lies after the 5 s limit and before the answer at 8 s: giving up the wait must not
    // remove the entry.
    scheduler->advanceTo(6s);
    EXPECT_TRUE(store->object("token").isValid()) << "not kept yet";
    scheduler->advanceTo(10s);
    EXPECT_EQ(secrets->stored("token"), QStringLiteral("legacy-token"));
    EXPECT_FALSE(store->object("token").isValid());
    // A second store opened on the same path shows that the removal reached the disk and not only
    // the object in memory.
    EXPECT_FALSE(DefaultsStore(path).object("token").isValid());
}

// A sign-out takes an earlier version's token out of the defaults file at once: a keyring that
// never answers does not bring it back at the next start.
TEST(TokenMove, ASignOutTakesTheOldEntryAtOnce)
{
    QTemporaryDir dir;
    auto store = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    store->setObject("token", QStringLiteral("legacy-token"));
    const auto secrets = std::make_shared<test::FakeSecretStore>();
    // Holds the move's write, so at the sign-out the file still has the old entry and the keyring
    // has nothing.
    secrets->closeGate();
    auto defaults = UserDefaults::create(store, secrets);
    ASSERT_EQ(defaults->token(), QStringLiteral("legacy-token"));
    defaults->setToken(std::nullopt);
    EXPECT_FALSE(store->object("token").isValid());
    // The program ends before its held calls are dropped, so the calls are lost with nobody left
    // to react to them.
    defaults.reset();
    secrets->dropHeld();
    secrets->openGate();

    // Neither the file nor the keyring may supply the token now: the entry went at the sign-out,
    // and the held write was never carried out.
    defaults = UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets);
    EXPECT_EQ(defaults->token(), std::nullopt);
}

// A keyring that holds every call unanswered: nothing waits for it, a read starts signed out
// and its late answer signs in, unless a write came first.
TEST(TokenStore, AKeyringThatHoldsItsAnswersHoldsUpNoReaderOrWriter)
{
    QTemporaryDir dir;
    const auto secrets = std::make_shared<test::FakeSecretStore>();
    secrets->put("token", "old");
    // Closed after "old" is stored and before the start, so that the very first read is the call
    // left hanging.
    secrets->closeGate();
    const auto defaults = UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets);
    std::vector<std::optional<QString>> seen;
    const auto subscription = defaults->tokenValues().subscribe(
        [&seen](const std::optional<QString>& token) { seen.push_back(token); });
    EXPECT_EQ(secrets->waiting(), 1) << "the token is read at once";
    EXPECT_EQ(defaults->token(), std::nullopt);
    // Opening the gate answers the held read, and the token changes without anyone asking for it
    // again.
    secrets->openGate();
    EXPECT_EQ(defaults->token(), QStringLiteral("old"));

    secrets->closeGate();
    // The session takes the new token at once. The one waiting call is its write, which reaches
    // the keyring only when the gate opens.
    defaults->setToken(QStringLiteral("new"));
    EXPECT_EQ(defaults->token(), QStringLiteral("new"));
    EXPECT_EQ(secrets->waiting(), 1);
    secrets->openGate();
    EXPECT_EQ(secrets->stored("token"), QStringLiteral("new"));
    defaults->setToken(std::nullopt);
    subscription.dispose();
    // Subscribing gives the current, still empty value first. After that each change appears once:
    // the confirmation of "new" does not announce it a second time.
    EXPECT_EQ(seen, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("old"), QStringLiteral("new"),
                                                         std::nullopt}));

    // A sign-in while the first read is unanswered outlives its answer.
    secrets->put("token", "stale");
    secrets->closeGate();
    const auto again = UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets);
    // The read that will answer "stale" is still held at this point. When the gate opens, its
    // answer must change neither the session's token nor what the keyring ends up holding.
    again->setToken(QStringLiteral("fresh"));
    secrets->openGate();
    EXPECT_EQ(again->token(), QStringLiteral("fresh"));
    EXPECT_EQ(secrets->stored("token"), QStringLiteral("fresh"));
}

namespace velora {
// Lets a failed comparison print the state's name; gtest finds the operator by argument-dependent
// lookup.
std::ostream& operator<<(std::ostream& out, TokenKeeping keeping)
{
    switch (keeping) {
    case TokenKeeping::beyondSession:
        return out << "beyondSession";
    case TokenKeeping::noKeyring:
        return out << "noKeyring";
    case TokenKeeping::notKept:
        return out << "notKept";
    case TokenKeeping::keptLate:
        return out << "keptLate";
    }
    // Reached only by a value outside the enumerators, for which nothing is printed. The switch
    // has no default, so compilers can warn when an enumerator is added and not handled.
    return out;
}
} // namespace velora

// How each sign-in was kept, reported when the keyring answers or after 5 s of virtual time.
TEST(TokenStore, EachSignInIsReportedAsTheKeyringKeptItOrNotWithinFiveSeconds)
{
    using namespace std::chrono_literals;
    enum class Keyring { keeps, absent, refuses, silent };
    struct Case {
        const char* name;
        Keyring keyring;
        // The complete list of events with their virtual times, so an extra report fails the case
        // just as a missing or late one does.
        std::vector<rx::Recorded<rx::Event<TokenKeeping>>> reported;
    };
    const Case cases[] = {
        {"a keyring that keeps it", Keyring::keeps, {rx::next(0s, TokenKeeping::beyondSession)}},
        {"no keyring", Keyring::absent, {rx::next(0s, TokenKeeping::noKeyring)}},
        {"a keyring that refuses", Keyring::refuses, {rx::next(0s, TokenKeeping::notKept)}},
        {"a keyring that answers late", Keyring::silent,
         {rx::next(5s, TokenKeeping::notKept), rx::next(10s, TokenKeeping::keptLate)}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto scheduler = rx::TestScheduler::create();
        const rx::TestSchedulerScope scope(scheduler);
        QTemporaryDir dir;
        const auto secrets = std::make_shared<test::FakeSecretStore>();
        const auto defaults = UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets);
        secrets->setKeepsBeyondSession(each.keyring != Keyring::absent);
        secrets->refuseWrites(each.keyring == Keyring::refuses);
        // Only the silent keyring holds its calls. The others answer at once, which is why their
        // reports are expected at 0 s.
        if (each.keyring == Keyring::silent)
            secrets->closeGate();
        const auto observer = scheduler->createObserver<TokenKeeping>();
        const auto subscription = defaults->signInKeeping().subscribe(rx::AnyObserver<TokenKeeping>(observer));

        defaults->setToken(QStringLiteral("signed-in"));
        // A renewal while already signed in. Each case still expects a single report at first, so
        // the renewal must not add one of its own.
        defaults->setToken(QStringLiteral("renewed"));
        // Just short of the 5 s limit: a silent keyring must not be reported as failing before its
        // time is up.
        scheduler->advanceTo(4900ms);
        if (each.keyring == Keyring::silent) {
            EXPECT_TRUE(observer->events().empty()) << "before the time ran out";
        }
        scheduler->advanceTo(10s);
        // A late answer that keeps the token is reported too.
        secrets->openGate();
        // A sign-in replaced before its answer came is not reported.
        secrets->closeGate();
        // Signing out first makes "second" a sign-in of its own and not a renewal. It starts at 10
        // s and would be reported at 15 s, but the next sign-out withdraws it, so moving on to 20
        // s adds no event.
        defaults->setToken(std::nullopt);
        defaults->setToken(QStringLiteral("second"));
        defaults->setToken(std::nullopt);
        scheduler->advanceTo(20s);
        subscription.dispose();
        EXPECT_EQ(observer->events(), each.reported);
        EXPECT_EQ(defaults->token(), std::nullopt);
    }
}

// A keyring that hangs while the user signs out, and then quits: whatever part of the calls it
// carries out, in the session or after the program ended, the next start is signed out, and the
// keyring is emptied. A sign-in after the sign-out that the keyring confirms is kept.
TEST(TokenStore, ASignOutHoldsAtTheNextStartWhateverAHungKeyringCarriedOut)
{
    using namespace std::chrono_literals;
    const std::optional<QString> none;
    struct Case {
        const char* name;
        // What the keyring holds at the start of the session.
        std::optional<QString> held;
        // Set one after another with the gate closed; an empty entry is a sign-out.
        std::vector<std::optional<QString>> writes;
        // Virtual time after each write: 6 s lets the notice say the sign-in does not last.
        std::chrono::seconds between;
        // Calls the keyring answers while the program runs, then after it ended; the rest never
        // reach it.
        int answeredInSession;
        // Counted from the oldest call still held. With writes "t" and none, 1 means that "t" is
        // stored and its removal is not carried out.
        int answeredAfter;
        // Expected both as the token of the new session and as what the keyring holds once that
        // session has started.
        std::optional<QString> nextStart;
    };
    // In the first case the keyring stores "t" after the program has ended and never sees the
    // removal. The next start then finds a token there, and only what the defaults folder
    // remembers can tell it that the user signed out. The last case is the counterpart: once "u"
    // is confirmed, the earlier sign-out must no longer count.
    const Case cases[] = {
        {"the write carried out after the end, the removal lost", none, {QStringLiteral("t"), none}, 0s, 0, 1, none},
        {"the same after the notice showed", none, {QStringLiteral("t"), none}, 6s, 0, 1, none},
        {"the write answered in the session, the removal lost", none, {QStringLiteral("t"), none}, 0s, 1, 0, none},
        {"nothing carried out", none, {QStringLiteral("t"), none}, 0s, 0, 0, none},
        {"a token of an earlier session, its removal lost", QStringLiteral("earlier"), {none}, 0s, 0, 0, none},
        {"signed in again, all answered in the session", none, {QStringLiteral("t"), none, QStringLiteral("u")}, 0s, 3, 0,
         QStringLiteral("u")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto scheduler = rx::TestScheduler::create();
        const rx::TestSchedulerScope scope(scheduler);
        QTemporaryDir dir;
        const auto secrets = std::make_shared<test::FakeSecretStore>();
        // A new process's view: the store read back from the same folder, the same keyring.
        auto start = [&] { return UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets); };
        if (each.held)
            secrets->put("token", *each.held);
        auto defaults = start();
        // The gate is still open, so the first read is answered at once. The session must really
        // begin with the held token, or the sign-out after it would prove little.
        ASSERT_EQ(defaults->token(), each.held);

        secrets->closeGate();
        for (const auto& token : each.writes) {
            defaults->setToken(token);
            // Runs after the last write too. At 6 s a step, the sign-in passes its 5 s limit
            // before the sign-out comes; at 0 s both happen at the same moment.
            scheduler->advanceBy(each.between);
        }
        // The order makes up the scenario: answers during the session, the end of the program,
        // answers after it, the loss of the rest, and only then a keyring that responds again for
        // the next start.
        secrets->answerHeld(each.answeredInSession);
        defaults.reset();
        secrets->answerHeld(each.answeredAfter);
        secrets->dropHeld();
        secrets->openGate();

        defaults = start();
        EXPECT_EQ(defaults->token(), each.nextStart);
        // Being signed out is not enough: the new start must also clear a token the keyring stored
        // late, or it would stay there.
        EXPECT_EQ(secrets->stored("token"), each.nextStart);
    }
}

// A keyring that keeps a sign-in's token only after its 5 s ran out, as one whose own dialog the
// user answers late: while that sign-in lasts, it is kept after all, said so, and the next start
// is signed in with it. A sign-out meanwhile stays final, and the late answer for an earlier
// sign-in is never taken for a later one, nor brings its token back.
TEST(TokenStore, ASignInTheKeyringKeepsLateIsKeptWhileItLasts)
{
    using namespace std::chrono_literals;
    using Reported = std::vector<rx::Recorded<rx::Event<TokenKeeping>>>;
    const std::optional<QString> none;
    struct Step {
        // Measured from the start of the clock, not from the previous step, so the steps have to
        // be listed in order of time.
        std::chrono::seconds at;
        std::optional<QString> token;
    };
    struct Case {
        const char* name;
        // How long after each call the keyring carries it out and answers.
        std::chrono::seconds answersAfter;
        // After signing in as "first" at 0 s.
        std::vector<Step> steps;
        // When the program quits; the calls not yet carried out then never reach the keyring.
        std::chrono::seconds quitsAt;
        // Times follow from each sign-in's own start. "second", set at 7 s with an 8 s delay, is
        // reported as not kept at 12 s and as kept at 15 s. The answer for "first" at 8 s adds
        // nothing, because that sign-in ended at 6 s.
        Reported reported;
        std::optional<QString> nextStart;
    };
    // In the renewal case the answer at 8 s belongs to "first", which "renewed" has replaced, so
    // it is not reported. The renewal's own answer comes at 6 + 8 = 14 s, without a second notKept
    // at 11 s. In the last case the keyring stores "first" at 8 s, while the removal due at 14 s
    // and "second" due at 15 s are lost by quitting at 10 s. The next start must be signed out in
    // spite of the "first" it finds.
    const Case cases[] = {
        {"answered at 8 s", 8s, {}, 60s, {rx::next(5s, TokenKeeping::notKept), rx::next(8s, TokenKeeping::keptLate)},
         QStringLiteral("first")},
        {"answered at 30 s", 30s, {}, 60s, {rx::next(5s, TokenKeeping::notKept), rx::next(30s, TokenKeeping::keptLate)},
         QStringLiteral("first")},
        {"answered at 8 s, renewed at 6 s", 8s, {{6s, QStringLiteral("renewed")}}, 60s,
         {rx::next(5s, TokenKeeping::notKept), rx::next(14s, TokenKeeping::keptLate)}, QStringLiteral("renewed")},
        {"answered at 8 s, signed out at 6 s", 8s, {{6s, none}}, 60s, {rx::next(5s, TokenKeeping::notKept)}, none},
        {"answered at 30 s, signed out at 20 s", 30s, {{20s, none}}, 60s, {rx::next(5s, TokenKeeping::notKept)}, none},
        {"answered at 8 s, signed out at 6 s, quitting at 10 s", 8s, {{6s, none}}, 10s,
         {rx::next(5s, TokenKeeping::notKept)}, none},
        {"answered 8 s late, signed out at 6 s and in as another at 7 s", 8s, {{6s, none}, {7s, QStringLiteral("second")}},
         60s,
         {rx::next(5s, TokenKeeping::notKept), rx::next(12s, TokenKeeping::notKept), rx::next(15s, TokenKeeping::keptLate)},
         QStringLiteral("second")},
        {"the same, quitting at 10 s", 8s, {{6s, none}, {7s, QStringLiteral("second")}}, 10s,
         {rx::next(5s, TokenKeeping::notKept)}, none},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto scheduler = rx::TestScheduler::create();
        const rx::TestSchedulerScope scope(scheduler);
        QTemporaryDir dir;
        const auto secrets = std::make_shared<test::FakeSecretStore>();
        // A new process's view: the store read back from the same folder, the same keyring.
        auto start = [&] { return UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath("defaults.json")), secrets); };
        // Started before the delay is set, so the first read is answered at once and the delay
        // applies to the sign-ins and sign-outs.
        auto defaults = start();
        const auto observer = scheduler->createObserver<TokenKeeping>();
        const auto subscription = defaults->signInKeeping().subscribe(rx::AnyObserver<TokenKeeping>(observer));

        secrets->answerAfter(each.answersAfter);
        defaults->setToken(QStringLiteral("first"));
        for (const Step& step : each.steps) {
            // The clock moves before the token is set, so the call is made at exactly step.at and
            // its limit and answer count from there.
            scheduler->advanceTo(step.at);
            defaults->setToken(step.token);
        }
        scheduler->advanceTo(each.quitsAt);
        subscription.dispose();
        EXPECT_EQ(observer->events(), each.reported);
        // The keyring's lateness never changes the running session: its token is the one set last,
        // whether or not it was kept.
        EXPECT_EQ(defaults->token(), each.steps.empty() ? QStringLiteral("first") : each.steps.back().token)
            << "this session goes on as it was";
        defaults.reset();

        // The virtual clock stops with the program: what the keyring had not carried out is lost.
        secrets->answerAfter(std::nullopt);
        defaults = start();
        EXPECT_EQ(defaults->token(), each.nextStart);
        // The keyring must agree with the session: a token that came in late after a sign-out has
        // to be gone from it as well.
        EXPECT_EQ(secrets->stored("token"), each.nextStart);
    }
}
