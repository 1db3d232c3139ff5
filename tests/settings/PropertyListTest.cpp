#include "foundation/Date.h"
#include "foundation/PropertyList.h"

#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>
#include <plist/plist.h>

using namespace velora;

namespace {

const QByteArray kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>flag</key><false/>
  <key>count</key><integer>4</integer>
  <key>negative</key><integer>-5</integer>
  <key>ratio</key><real>0.25</real>
  <key>name</key><string>Grüße</string>
  <key>when</key><date>2001-01-01T00:01:00Z</date>
  <key>blob</key><data>AAEC</data>
  <key>list</key><array><true/><string>x</string></array>
  <key>map</key><dict><key>inner</key><integer>1</integer></dict>
</dict>
</plist>
)";

QVariantMap expectedXml()
{
    return {
        {"flag", false},
        {"count", qint64(4)},
        {"negative", qint64(-5)},
        {"ratio", 0.25},
        {"name", QStringLiteral("Grüße")},
        {"when", QVariant::fromValue(Date::fromSeconds(978307200 + 60))},
        {"blob", QByteArray("\0\1\2", 3)},
        {"list", QVariantList{true, QStringLiteral("x")}},
        {"map", QVariantMap{{"inner", qint64(1)}}},
    };
}

QByteArray toBinary(const QByteArray& xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    std::unique_ptr<void, void (*)(plist_t)> owned(node, plist_free);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    QByteArray result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

QByteArray nested(int depth)
{
    QByteArray xml = "<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryAlike)
{
    const QByteArray binary = toBinary(kXml);
    ASSERT_TRUE(binary.startsWith("bplist00"));
    for (const QByteArray& data : {kXml, binary}) {
        const QVariant root = readPropertyList(data);
        ASSERT_EQ(root.metaType().id(), QMetaType::QVariantMap);
        const QVariantMap map = root.toMap();
        const QVariantMap expected = expectedXml();
        EXPECT_EQ(map.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(map.value(it.key()).metaType(), it.value().metaType()) << it.key().toStdString();
        }
    }
}

TEST(PropertyList, AnArrayRootIsReadAsAList)
{
    const QVariant root = readPropertyList(R"(<plist version="1.0"><array><integer>1</integer></array></plist>)");
    EXPECT_EQ(root, QVariant(QVariantList{qint64(1)}));
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"text", "minLaunchCount=4"},
        {"json", R"({"minLaunchCount": 4})"},
        {"truncated binary", toBinary(kXml).left(40)},
        {"nested too deeply", nested(100)},
    };
    for (const auto& [name, data] : cases)
        EXPECT_THROW(readPropertyList(data), PropertyListError) << name;
    EXPECT_NO_THROW(readPropertyList(nested(20)));
}
