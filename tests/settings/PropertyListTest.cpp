/*
 * Checks that readPropertyList turns XML and binary property lists into the same QVariant tree and
 * throws PropertyListError for broken, too deep or endlessly shared input. One XML sample is
 * compared with a hand-written expected map, once as text and once after libplist has converted it
 * to binary. Malformed binary input, which a converter would not produce, is assembled byte by
 * byte: bigEndian writes the numbers, binaryList adds the offset table and trailer, and
 * binaryNested builds deep chains on top of it. Integers that do not fit qint64 are expected to
 * come back as an invalid QVariant without spoiling the rest of the list.
 */
#include "foundation/Date.h"
#include "foundation/PropertyList.h"

#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <plist/plist.h>

using namespace velora;

namespace {

// Must stay in step with expectedXml(). In the binary form a count above 14 no longer fits the
// marker byte, so the 26-character key, its long value and the 16-element array make the reader
// take the separate length path. The umlauts cover strings that are not ASCII.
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
  <key>a key longer than fourteen</key><string>and a value longer than fourteen, ünïcödé</string>
  <key>sizes</key><array><integer>0</integer><integer>255</integer><integer>256</integer><integer>65536</integer>
    <integer>4294967296</integer><integer>-1</integer><integer>9223372036854775807</integer><real>1e300</real>
    <integer>1</integer><integer>2</integer><integer>3</integer><integer>4</integer><integer>5</integer>
    <integer>6</integer><integer>7</integer><integer>8</integer></array>
</dict>
</plist>
)";

QVariantMap expectedXml()
{
    // The qint64 casts matter because the comparison also checks the metatype, so a plain int 4
    // would not match. 978307200 is 2001-01-01T00:00:00Z in Unix seconds, and the 60 adds the
    // minute in the sample.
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
        {"a key longer than fourteen", QStringLiteral("and a value longer than fourteen, ünïcödé")},
        {"sizes", QVariantList{qint64(0), qint64(255), qint64(256), qint64(65536), qint64(4294967296), qint64(-1),
                               std::numeric_limits<qint64>::max(), 1e300, qint64(1), qint64(2), qint64(3), qint64(4),
                               qint64(5), qint64(6), qint64(7), qint64(8)}},
    };
}

QByteArray toBinary(const QByteArray& xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    // Frees the node on return; if parsing left it null, unique_ptr does not call the deleter.
    std::unique_ptr<void, void (*)(plist_t)> owned(node, plist_free);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // QByteArray copies the bytes, so the library's buffer can be freed before returning.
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

QByteArray bigEndian(quint64 value, int width)
{
    // Filled from the last byte backwards, so bigEndian(0x0102, 4) gives 00 00 01 02. Bits that do
    // not fit the width are dropped.
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// A binary list of hand-made objects, references and offsets four bytes wide; object 0 is
// the root.
QByteArray binaryList(const std::vector<QByteArray>& objects)
{
    QByteArray data = "bplist00";
    QByteArray offsets;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. Object 0 lands at 8, right after the header.
        offsets += bigEndian(quint64(data.size()), 4);
        data += object;
    }
    // The table starts where the objects end. The trailer after it is 32 bytes: six zeros, the two
    // widths, the object count, the root index and the table's position.
    const quint64 table = quint64(data.size());
    return data + offsets + QByteArray(6, '\0') + char(4) + char(4) + bigEndian(objects.size(), 8) +
           bigEndian(0, 8) + bigEndian(table, 8);
}

// Arrays of one element each, `depth` deep: a few bytes per level.
QByteArray binaryNested(int depth)
{
    // Object i is a one-element array that refers to object i + 1, and the last one is empty. A
    // depth of 3 gives A1→1, A1→2, A0.
    std::vector<QByteArray> objects;
    for (int i = 0; i + 1 < depth; ++i)
        objects.push_back(char(0xA1) + bigEndian(quint64(i + 1), 4));
    objects.push_back(QByteArray(1, char(0xA0)));
    return binaryList(objects);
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
            // QVariant equality promotes numbers of different types, so 4 and 4.0 would compare
            // equal; only the metatype shows that an integer stayed a qint64.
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
    // Cutting at 40 bytes keeps the header but loses the trailer at the end. The reference to
    // object 7 sits in a list with one object. The 0x5E string claims 14 characters, yet the table
    // begins at byte 9, right after the marker; the whole data is 45 bytes, so comparing with the
    // end of the data alone would not catch it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"text", "minLaunchCount=4"},
        {"json", R"({"minLaunchCount": 4})"},
        {"truncated binary", toBinary(kXml).left(40)},
        {"nested too deeply", nested(100)},
        {"binary nested too deeply", binaryNested(100)},
        {"binary reference past the objects", binaryList({char(0xA1) + bigEndian(7, 4)})},
        {"binary count past the end", binaryList({QByteArray(1, char(0x5E))})},
    };
    for (const auto& [name, data] : cases)
        EXPECT_THROW(readPropertyList(data), PropertyListError) << name;
    // Together with the cases at 100 this places the depth limit somewhere between 20 and 100 for
    // both formats.
    EXPECT_NO_THROW(readPropertyList(nested(20)));
    EXPECT_NO_THROW(readPropertyList(binaryNested(20)));
}

// Hostile nesting is refused by the readers' own bounded stacks: deep enough to exhaust the
// call stack of a recursive reader.
TEST(PropertyList, HostileNestingIsRefusedWithoutRecursion)
{
    const QByteArray xml = nested(200000);
    const QByteArray binary = binaryNested(100000);
    // Guards the premise: 200000 levels at 15 bytes each come to about 3 MB.
    ASSERT_GT(xml.size(), 2'000'000);
    for (const QByteArray& data : {xml, binary}) {
        try {
            readPropertyList(data);
            ADD_FAILURE() << "read";
        } catch (const PropertyListError& error) {
            // The message is compared so that a refusal for some other reason, such as a malformed
            // helper result, does not pass.
            EXPECT_EQ(error.message(), "The property list is nested too deeply");
        }
    }
    // A list naming itself, and containers shared at every level (2^40 nodes once unfolded).
    std::vector<QByteArray> shared;
    // Each of the 40 arrays names the next one twice, so only 41 objects double at every level. A
    // reader that unfolds references has to stop by itself here.
    for (int i = 0; i < 40; ++i)
        shared.push_back(char(0xA2) + bigEndian(quint64(i + 1), 4) + bigEndian(quint64(i + 1), 4));
    shared.push_back(QByteArray(1, char(0xA0)));
    EXPECT_THROW(readPropertyList(binaryList({char(0xA1) + bigEndian(0, 4)})), PropertyListError);
    EXPECT_THROW(readPropertyList(binaryList(shared)), PropertyListError);
}

TEST(PropertyList, IntegersOutsideSixtyFourBitsReadAsNoValue)
{
    const auto xmlInteger = [](const char* text) {
        return readPropertyList(QByteArray("<plist><array><integer>") + text + "</integer></array></plist>")
            .toList()
            .value(0);
    };
    const auto binaryInteger = [](const QByteArray& object) {
        return readPropertyList(binaryList({char(0xA1) + bigEndian(1, 4), object})).toList().value(0);
    };
    const QVariant none;
    // The calls run while the table is built, so an unreadable integer must not throw.
    // 9223372036854775808 is one above the qint64 maximum, and 2^64 - 1 must not wrap to -1. For
    // 0x14, sixteen bytes wide, a high half of 1 and a low half of 5 means 2^64 + 5, which has no
    // value, while all ones is -1. Eight bytes are read as signed, but two bytes as unsigned, so
    // FFFF is 65535.
    const std::pair<QVariant, QVariant> cases[] = {
        {xmlInteger("99999999999999999999999999"), none},
        {xmlInteger("-99999999999999999999999999"), none},
        {xmlInteger("9223372036854775808"), none},
        {xmlInteger("-9223372036854775809"), none},
        {xmlInteger("twelve"), none},
        {xmlInteger("9223372036854775807"), QVariant(std::numeric_limits<qint64>::max())},
        {xmlInteger("-9223372036854775808"), QVariant(std::numeric_limits<qint64>::min())},
        {xmlInteger(" 0x10 "), QVariant(qint64(16))},
        {readPropertyList(toBinary("<plist><array><integer>18446744073709551615</integer></array></plist>"))
             .toList()
             .value(0),
         none},
        {binaryInteger(char(0x14) + bigEndian(1, 8) + bigEndian(5, 8)), none},
        {binaryInteger(char(0x14) + bigEndian(~0ULL, 8) + bigEndian(~0ULL, 8)), QVariant(qint64(-1))},
        {binaryInteger(char(0x13) + bigEndian(~0ULL, 8)), QVariant(qint64(-1))},
        {binaryInteger(char(0x11) + bigEndian(0xFFFF, 2)), QVariant(qint64(0xFFFF))},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << i;
        EXPECT_EQ(cases[i].first.metaType(), cases[i].second.metaType()) << i;
    }
}
