/*
 * Checks how UserIdentificator finds a machine id, a network address and a campaign id. Its inputs
 * are a root folder, a defaults store and a search callback, and the Identificator fixture
 * replaces all three with temporary files and a lambda. A test fills the tree or sets downloadUrl,
 * calls make(), and asks the result for uid(), mac() or cid(). The lambda reads downloadUrl at the
 * moment of the call and counts in searches, so a test can change the answer between calls and see
 * whether a search ran. campaignId() is static and needs no fixture.
 */
#include "Analytics/UserIdentificator.h"
#include "foundation/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// A file tree standing in for "/": machine ids, the routing table, interface addresses.
class IdentifierTree {
public:
    // Paths start with "/" and are appended to the temporary folder, so they read like real system
    // paths. The return type has to be void because ASSERT_TRUE returns from the function on
    // failure. The file is closed, and so flushed, when it goes out of scope.
    void write(const QString& path, const QByteArray& content) const
    {
        const QString full = dir_.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void route(const QByteArray& rows) const
    {
        // The table starts with a line of column titles, so even a call with no rows leaves a file
        // with that one line.
        write(QStringLiteral("/proc/net/route"),
              "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + rows);
    }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

QByteArray defaultRoute(const char* interface)
{
    // Zero in both Destination and Mask is what makes a row of this table a default route.
    return QByteArray(interface) + "\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
}

struct Identificator {
    IdentifierTree tree;
    // Must stay above defaults, whose initialiser already asks this folder for a path.
    QTemporaryDir config;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(config.filePath("defaults.json"));
    int searches = 0;
    std::optional<QString> downloadUrl;

    std::unique_ptr<UserIdentificator> make()
    {
        // The lambda keeps a pointer to this fixture, so the fixture must outlive the object
        // returned and must not move.
        return std::make_unique<UserIdentificator>(defaults, tree.root(), [this]() -> std::optional<QBQuarantineEntry> {
            ++searches;
            if (!downloadUrl)
                return std::nullopt;
            return QBQuarantineEntry::entryWithDictionary({{QBQuarantineEntry::dataURLStringKey, *downloadUrl}});
        });
    }
};

} // namespace

TEST(UserIdentificator, UidIsTheMachineIdKeyedForTheProgram)
{
    // Matches `systemd-id128 machine-id --app-specific=<the program's id>` for this machine id.
    const char* derived = "1B89DE8F-9C65-4FB6-8FE4-872523BB8235";
    // The columns are the content of /etc/machine-id, the content of the D-Bus file, and the
    // expected uid. The third case has garbage in the first file and falls back to the second,
    // which also shows that the trailing newline is optional. The rejected ids have 31 digits, 34
    // digits, and 32 characters ending in "g", which is not a hex digit.
    const std::vector<std::tuple<QByteArray, QByteArray, std::optional<QString>>> cases{
        {"0123456789abcdef0123456789abcdef\n", {}, QString::fromLatin1(derived)},
        {{}, "0123456789abcdef0123456789abcdef\n", QString::fromLatin1(derived)},
        {"not a machine id at all, garbled!\n", "0123456789abcdef0123456789abcdef", QString::fromLatin1(derived)},
        {"0123456789abcdef0123456789abcde\n", {}, std::nullopt},
        {"0123456789abcdef0123456789abcdefff\n", {}, std::nullopt},
        {"0123456789abcdef0123456789abcdeg\n", {}, std::nullopt},
        {{}, {}, std::nullopt},
    };
    for (const auto& [etc, dbus, expected] : cases) {
        Identificator fixture;
        // An entry written as {} is a null QByteArray and means that the file doesn't exist, which
        // differs from an existing empty file.
        if (!etc.isNull())
            fixture.tree.write(QStringLiteral("/etc/machine-id"), etc);
        if (!dbus.isNull())
            fixture.tree.write(QStringLiteral("/var/lib/dbus/machine-id"), dbus);
        const auto identificator = fixture.make();
        EXPECT_EQ(identificator->uid(), expected) << etc.toStdString() << " / " << dbus.toStdString();
        // Asked once, even when it gave none.
        fixture.tree.write(QStringLiteral("/etc/machine-id"), "fedcba9876543210fedcba9876543210");
        EXPECT_EQ(identificator->uid(), expected);
    }
}

TEST(UserIdentificator, MacIsTheAddressOfTheLastDefaultRouteInterfaceWithOne)
{
    // A route to a local network only: its destination and mask are not zero.
    const QByteArray lan = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // The columns are the route rows, the address file of each interface, and the expected result.
    // The first case also shows that the address comes back in lower case without its newline. In
    // the third, wlan0 and eth1 both have a default route and a valid address, and eth1 wins
    // because its row comes later.
    const std::vector<std::tuple<QByteArray, std::vector<std::pair<const char*, QByteArray>>, std::optional<QString>>> cases{
        {defaultRoute("eth0"), {{"eth0", "0A:1b:2c:3d:4e:5f\n"}}, QStringLiteral("0a:1b:2c:3d:4e:5f")},
        // Only default routes count.
        {lan, {{"eth0", "0a:1b:2c:3d:4e:5f\n"}}, std::nullopt},
        {defaultRoute("wlan0") + lan + defaultRoute("eth1"),
         {{"wlan0", "aa:bb:cc:dd:ee:ff\n"}, {"eth1", "01:02:03:04:05:06\n"}}, QStringLiteral("01:02:03:04:05:06")},
        // The later interface has no usable address: the earlier one stands.
        {defaultRoute("wlan0") + defaultRoute("tun0"), {{"wlan0", "aa:bb:cc:dd:ee:ff\n"}, {"tun0", "\n"}},
         QStringLiteral("aa:bb:cc:dd:ee:ff")},
        {defaultRoute("wlan0") + defaultRoute("eth1"), {{"wlan0", "aa:bb:cc:dd:ee:ff\n"}, {"eth1", "zz:01:02:03:04:05\n"}},
         QStringLiteral("aa:bb:cc:dd:ee:ff")},
        // Short addresses are padded, long ones cut.
        {defaultRoute("sl0"), {{"sl0", "1:2:3\n"}}, QStringLiteral("01:02:03:00:00:00")},
        {defaultRoute("ib0"), {{"ib0", "01:02:03:04:05:06:07:08\n"}}, QStringLiteral("01:02:03:04:05:06")},
        // An interface name cannot lead out of the interface folder.
        {defaultRoute("../../../etc"), {}, std::nullopt},
        {defaultRoute(".."), {}, std::nullopt},
        {{}, {}, std::nullopt},
    };
    for (const auto& [routes, addresses, expected] : cases) {
        // A fresh tree for each case, so that address files of an earlier case can't be found by a
        // later one.
        Identificator fixture;
        fixture.tree.route(routes);
        for (const auto& [interface, address] : addresses)
            fixture.tree.write(QStringLiteral("/sys/class/net/%1/address").arg(QLatin1String(interface)), address);
        // What a wrong path would find.
        fixture.tree.write(QStringLiteral("/sys/class/address"), "de:ad:be:ef:00:01\n");
        fixture.tree.write(QStringLiteral("/address"), "de:ad:be:ef:00:02\n");
        // For the interface "..", the path /sys/class/net/../address leads to the file planted in
        // /sys/class, so using the name as it stands would return that address instead of nothing.
        EXPECT_EQ(fixture.make()->mac(), expected) << routes.toStdString();
    }
    // Here the routing table is missing altogether, while the last case above has one with only
    // its title line.
    Identificator noRoutes;
    EXPECT_EQ(noRoutes.make()->mac(), std::nullopt);
}

TEST(UserIdentificator, CampaignIdOfADownloadUrl)
{
    // The first cid decides, even when it has no "=" and a later one has a value. "cid=" gives an
    // empty string, which is a result, unlike nullopt. Names are case-sensitive. Percent codes are
    // decoded in names and values after splitting, so %26 becomes an "&" inside the value. A plus
    // sign stays a plus, and only the first "=" separates.
    const std::vector<std::pair<const char*, std::optional<QString>>> cases{
        {"https://get.example/velora.dmg?x=1&cid=abc&cid=def", QStringLiteral("abc")},
        {"https://get.example/velora.dmg?cid&cid=def", std::nullopt},
        {"https://get.example/velora.dmg?cid=&cid=def", QString()},
        {"https://get.example/velora.dmg?CID=abc", std::nullopt},
        {"https://get.example/velora.dmg?c%69d=a%20b%26c", QStringLiteral("a b&c")},
        {"https://get.example/velora.dmg?cid=a+b=c", QStringLiteral("a+b=c")},
        {"https://get.example/velora.dmg", std::nullopt},
        {"https://get.example/velora.dmg?", std::nullopt},
        {"not a url with spaces", std::nullopt},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(UserIdentificator::campaignId(QString::fromUtf8(url)), expected) << url;
}

TEST(UserIdentificator, CidIsStoredOnceFoundAndSearchedUntilThen)
{
    Identificator fixture;
    auto identificator = fixture.make();
    EXPECT_EQ(identificator->cid(), std::nullopt);
    fixture.downloadUrl = QStringLiteral("https://get.example/velora?x=1");
    EXPECT_EQ(identificator->cid(), std::nullopt);
    // A search without a campaign id stores nothing, which is why the next call searches again.
    EXPECT_FALSE(fixture.defaults->object(QStringLiteral("cid")).isValid());
    EXPECT_EQ(fixture.searches, 2);

    fixture.downloadUrl = QStringLiteral("https://get.example/velora?x=1&cid=abc&cid=def");
    EXPECT_EQ(identificator->cid(), QStringLiteral("abc"));
    EXPECT_EQ(fixture.defaults->value<QString>(QStringLiteral("cid")), QStringLiteral("abc"));
    // Asking now would give "other". The count of 3, two failed searches and one successful, shows
    // that the fourth call didn't search.
    fixture.downloadUrl = QStringLiteral("https://get.example/velora?cid=other");
    EXPECT_EQ(identificator->cid(), QStringLiteral("abc"));
    EXPECT_EQ(fixture.searches, 3);
}

TEST(UserIdentificator, AStoredEmptyCidIsReturnedWithoutSearching)
{
    Identificator fixture;
    // An empty campaign id is still a stored one. Treating it as missing would start a search and
    // return "abc".
    fixture.defaults->setObject(QStringLiteral("cid"), QString());
    fixture.downloadUrl = QStringLiteral("https://get.example/velora?cid=abc");
    EXPECT_EQ(fixture.make()->cid(), QString());
    EXPECT_EQ(fixture.searches, 0);

    // A value that is not a string is not a stored campaign id.
    fixture.defaults->setObject(QStringLiteral("cid"), 42);
    EXPECT_EQ(fixture.make()->cid(), QStringLiteral("abc"));
}
