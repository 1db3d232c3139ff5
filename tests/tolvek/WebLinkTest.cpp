/*
 * Checks how web links are assembled: default parameters, the action and the caller's own
 * parameters merge into one query, written in key order with the caller winning. Fixed defaults
 * make whole links comparable as text, and the last test compares the real defaults with the
 * functions that supply them.
 */
#include "Tolvek/SystemInfo.h"
#include "Tolvek/WebLink.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velora;

namespace {
const url::Params defaults{
    {"product", "Velora2"}, {"version", "1.0.0"}, {"userName", "ada"}, {"os", "12.0.0"}, {"lang", "en,de"},
};
const QString prefix = QStringLiteral("https://" VELORA_LINK_HOST "/index.php?11&");

QString text(const std::optional<QUrl>& link)
{
    // A missing link becomes text no URL equals, so a comparison fails instead of reading an empty
    // optional.
    return link ? link->toString(QUrl::FullyEncoded) : QString("<none>");
}
} // namespace

TEST(WebLink, CarriesTheDefaultsAndTheAction)
{
    EXPECT_EQ(text(url::build("about", {}, defaults)),
              prefix + "action=about&lang=en,de&os=12.0.0&product=Velora2&userName=ada&version=1.0.0");
}

TEST(WebLink, CallerParametersOverrideDefaultsAndAction)
{
    EXPECT_EQ(text(url::build("about", {{"product", "Other"}, {"action", "help"}, {"extra", "1"}}, defaults)),
              prefix + "action=help&extra=1&lang=en,de&os=12.0.0&product=Other&userName=ada&version=1.0.0");
}

TEST(WebLink, EncodesWhatWouldBreakOrReshapeTheQuery)
{
    struct Case {
        QString value;
        QString written;
    };
    const QList<Case> cases{
        {"Ada Lovelace", "Ada%20Lovelace"},
        {"a&admin=1", "a%26admin%3D1"},
        {"x#frag", "x%23frag"},
        {"1+1", "1%2B1"},
        {"100%", "100%25"},
        {QString::fromUtf8("Zoë"), "Zo%C3%AB"},
        {"en,de,fr", "en,de,fr"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto link = url::build("about", {{"userName", c.value}}, defaults);
        ASSERT_TRUE(link) << c.value.toStdString();
        // In key order userName sits between product and version, so the ampersands on both sides
        // pin the complete value.
        EXPECT_TRUE(text(link).contains("&userName=" + c.written + "&")) << text(link).toStdString();
        const QUrlQuery query(*link);
        // Seven items are the bare 11, the action and five defaults. An unescaped "a&admin=1"
        // would split in two and make eight.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 7) << c.value.toStdString();
        EXPECT_EQ(query.queryItemValue("userName", QUrl::FullyDecoded), c.value);
    }
    // Keys are escaped too; "a b" comes before "action" because a space sorts below a letter.
    EXPECT_EQ(text(url::build("about", {{"a b", "c"}}, defaults)),
              prefix + "a%20b=c&action=about&lang=en,de&os=12.0.0&product=Velora2&userName=ada&version=1.0.0");
}

TEST(WebLink, DefaultsComeFromTheSystem)
{
    const auto params = url::defaultParams();
    EXPECT_EQ(params.keys(), (QStringList{"lang", "os", "product", "userName", "version"}));
    EXPECT_EQ(params["product"], "Velora2");
    EXPECT_EQ(params["version"], appVersion());
    EXPECT_EQ(params["userName"], userName());
    EXPECT_EQ(params["os"], osVersion());
    EXPECT_EQ(params["lang"], preferredLanguage());

    const auto link = url::build("about");
    ASSERT_TRUE(link);
    EXPECT_TRUE(text(link).startsWith(prefix + "action=about&"));
    EXPECT_EQ(QUrlQuery(*link).queryItems().size(), 7);
}
