/*
 * Turns a property list, XML or binary, into nested QVariants. readPropertyList() picks the reader
 * from the first bytes; both readers keep a stack with one Container for each array or dictionary
 * still open, and hand finished values to place(), which files them in the innermost one or makes
 * them the root. Data a reader refuses ends in a PropertyListError, never in a partial result.
 */
#include "PropertyList.h"

#include "foundation/Date.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <vector>

namespace velora {

namespace {

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01.
constexpr std::int64_t kReferenceDateOffset = 978307200;
// Deeper nesting than any configuration file needs only comes from broken or hostile data.
// Both readers keep their own stack, so hostile nesting meets this limit, never the call stack.
constexpr std::size_t kMaxDepth = 64;

// These three helpers never return, so the code after a failed check may rely on the condition it
// tested.
[[noreturn]] void refuse() { throw PropertyListError("The data is not a property list"); }
[[noreturn]] void tooDeep() { throw PropertyListError("The property list is nested too deeply"); }
[[noreturn]] void unsupported() { throw PropertyListError("The property list holds a value of an unsupported type"); }

// A list or dictionary being filled; `key` waits for its value.
struct Container {
    bool isDict = false;
    QVariantList list;
    QVariantMap map;
    // Stays set while a nested container is being filled, and place() clears it once the value is
    // in.
    std::optional<QString> key;
    // Binary lists: where the object references start, how many, and the next one to read.
    qint64 refs = 0;
    // For a dictionary this counts pairs, so twice as many references follow `refs`.
    quint64 count = 0;
    quint64 next = 0;

    QVariant value() const { return isDict ? QVariant(map) : QVariant(list); }
};

// Puts a finished value into the innermost container, or makes it the root.
void place(std::vector<Container>& stack, std::optional<QVariant>& root, QVariant value)
{
    if (stack.empty()) {
        // A second top-level value is refused, as a property list has exactly one root.
        if (root)
            refuse();
        root = std::move(value);
        return;
    }
    Container& top = stack.back();
    if (!top.isDict) {
        top.list.append(std::move(value));
        return;
    }
    if (!top.key)
        refuse();
    // insert() replaces an earlier value, so the last of several equal keys wins.
    top.map.insert(*top.key, std::move(value));
    top.key.reset();
}

// An integer that is no whole number within 64 signed bits reads as an invalid value, which
// matches no setting's type, rather than as the wrapped number a C parser would make of it.
QVariant integerFromText(const QString& text)
{
    bool ok = false;
    // Base 0 takes the base from the prefix: "31" and "0x1F" both give 31, and "010" is octal 8.
    // "9223372036854775808" is one too large and gives the invalid value.
    const qint64 value = text.trimmed().toLongLong(&ok, 0);
    return ok ? QVariant(value) : QVariant();
}

QVariant readXml(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    std::vector<Container> stack;
    std::optional<QVariant> root;
    bool inPlist = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto name = xml.name();
            if (!inPlist) {
                if (name != QLatin1String("plist"))
                    refuse();
                inPlist = true;
                break;
            }
            // With 64 containers open one more may still be opened, but any element inside that
            // 65th is refused.
            if (stack.size() > kMaxDepth)
                tooDeep();
            if (name == QLatin1String("array") || name == QLatin1String("dict")) {
                if (!stack.empty() && stack.back().isDict && !stack.back().key)
                    refuse();
                Container container;
                container.isDict = name == QLatin1String("dict");
                stack.push_back(std::move(container));
            } else if (name == QLatin1String("key")) {
                if (stack.empty() || !stack.back().isDict || stack.back().key)
                    refuse();
                // readElementText() also consumes the closing tag, so the EndElement case below
                // sees only plist, array and dict. A child element inside a leaf puts the reader
                // in an error state, which is refused after the loop.
                stack.back().key = xml.readElementText();
            } else if (name == QLatin1String("string")) {
                place(stack, root, xml.readElementText());
            } else if (name == QLatin1String("integer")) {
                place(stack, root, integerFromText(xml.readElementText()));
            } else if (name == QLatin1String("real")) {
                bool ok = false;
                const double value = xml.readElementText().trimmed().toDouble(&ok);
                if (!ok)
                    refuse();
                place(stack, root, value);
            } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
                if (!xml.readElementText().trimmed().isEmpty())
                    refuse();
                place(stack, root, name == QLatin1String("true"));
            } else if (name == QLatin1String("date")) {
                const QDateTime when = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
                if (!when.isValid())
                    refuse();
                place(stack, root, QVariant::fromValue(Date::fromDateTime(when)));
            } else if (name == QLatin1String("data")) {
                // fromBase64 skips characters outside its alphabet, so line breaks and indentation
                // within the data do no harm.
                place(stack, root, QByteArray::fromBase64(xml.readElementText().toLatin1()));
            } else {
                unsupported();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("plist")) {
                inPlist = false;
            } else if (xml.name() == QLatin1String("array") || xml.name() == QLatin1String("dict")) {
                // The stack cannot be empty here, because the reader reports an unmatched closing
                // tag as an error instead. A key still waiting means the dictionary ended without
                // its value.
                if (stack.back().key)
                    refuse();
                QVariant finished = stack.back().value();
                stack.pop_back();
                place(stack, root, std::move(finished));
            }
            break;
        default:
            break;
        }
    }
    // Malformed XML merely ends the loop, so the error is looked at here; an empty plist element
    // leaves `root` unset.
    if (xml.hasError() || !root)
        refuse();
    return *root;
}

// The binary form: objects addressed through an offset table, containers holding references
// to other objects. Every read is bounds-checked, and the walk keeps its own stack.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data) : data_(data) {}

    QVariant read()
    {
        constexpr qint64 kHeader = 8;
        constexpr qint64 kTrailer = 32;
        const qint64 size = data_.size();
        if (size < kHeader + kTrailer)
            refuse();
        const qint64 trailer = size - kTrailer;
        // The last 32 bytes describe the rest: at 6 the width of an offset, at 7 the width of a
        // reference, then three 8-byte numbers, namely the object count, the root object's index
        // and the start of the offset table.
        offsetSize_ = int(byteAt(trailer + 6));
        refSize_ = int(byteAt(trailer + 7));
        objectCount_ = unsignedAt(trailer + 8, 8);
        const quint64 top = unsignedAt(trailer + 16, 8);
        offsetTable_ = unsignedAt(trailer + 24, 8);
        // Dividing the room by the entry width avoids an overflowing product. With the trailer at
        // 68, the table at 60 and 1-byte offsets, at most 8 objects are accepted. objectAt()
        // relies on this for its own multiplication.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objectCount_ == 0 ||
            top >= objectCount_ || offsetTable_ < quint64(kHeader) || offsetTable_ > quint64(trailer) ||
            objectCount_ > (quint64(trailer) - offsetTable_) / quint64(offsetSize_))
            refuse();
        // A tree without shared containers has no more nodes than the file has bytes; more
        // means containers shared over and over, which would only multiply memory.
        budget_ = size;

        std::vector<Container> stack;
        std::optional<QVariant> root;
        visit(top, stack, root);
        // Each turn either closes the innermost container or follows its next reference; an empty
        // container closes on its first turn.
        while (!stack.empty()) {
            Container& current = stack.back();
            if (current.next == current.count) {
                QVariant finished = current.value();
                // The finished container leaves the stack before place() runs, so its value goes
                // to its parent, or becomes the root when none is left.
                stack.pop_back();
                place(stack, root, std::move(finished));
                continue;
            }
            const quint64 index = current.next++;
            quint64 value = refAt(current.refs, index);
            if (current.isDict) {
                // Key references come first, then the values in the same order: with 3 pairs, pair
                // 1 has its key at reference 1 and its value at reference 4.
                current.key = keyAt(refAt(current.refs, index));
                value = refAt(current.refs, current.count + index);
            }
            // visit() may push onto the vector and move its elements, so `current` must not be
            // used after this call.
            visit(value, stack, root);
        }
        if (!root)
            refuse();
        return *root;
    }

private:
    uchar byteAt(qint64 position) const
    {
        if (position < 0 || position >= data_.size())
            refuse();
        return uchar(data_[position]);
    }

    quint64 unsignedAt(qint64 position, int width) const
    {
        // Comparing the width with the bytes left avoids a sum that could overflow for a large
        // position.
        if (position < 0 || width > data_.size() - position)
            refuse();
        quint64 value = 0;
        // The most significant byte comes first: 0x01 0x02 gives 258.
        for (int i = 0; i < width; ++i)
            value = (value << 8) | uchar(data_[position + i]);
        return value;
    }

    qint64 objectAt(quint64 index) const
    {
        if (index >= objectCount_)
            refuse();
        const quint64 offset = unsignedAt(qint64(offsetTable_ + index * quint64(offsetSize_)), offsetSize_);
        // An object must lie after the 8-byte header and before the offset table.
        if (offset < 8 || offset >= offsetTable_)
            refuse();
        return qint64(offset);
    }

    // The reference at `index` of a container's list, which starts at `refs`.
    quint64 refAt(qint64 refs, quint64 index) const
    {
        return unsignedAt(refs + qint64(index) * refSize_, refSize_);
    }

    // A count held in the marker's low bits, or in the integer object after it; `position`
    // moves past what was read. The counted units must fit before the offset table.
    quint64 countAt(qint64& position, uchar marker, quint64 unitSize) const
    {
        quint64 count = marker & 0x0F;
        ++position;
        // Marker 0xA3 is an array of 3. 0xAF says the count follows as an integer object, so 0xAF
        // 0x10 0x14 is an array of 20.
        if (count == 0x0F) {
            const uchar intMarker = byteAt(position);
            if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
                refuse();
            const int width = 1 << (intMarker & 0x0F);
            count = unsignedAt(position + 1, width);
            position += 1 + width;
        }
        // Dividing by the unit size keeps a huge count from overflowing, and bounds what the
        // callers then allocate or read.
        if (quint64(position) > offsetTable_ || count > (offsetTable_ - quint64(position)) / unitSize)
            refuse();
        return count;
    }

    QString keyAt(quint64 ref) const
    {
        // A reference to a container makes leafAt() throw, so a key cannot start another level of
        // nesting.
        const QVariant key = leafAt(objectAt(ref));
        if (key.metaType().id() != QMetaType::QString)
            refuse();
        return key.toString();
    }

    void visit(quint64 ref, std::vector<Container>& stack, std::optional<QVariant>& root)
    {
        if (stack.size() > kMaxDepth)
            tooDeep();
        // One unit is spent per visited node, repeats of a shared object included. A container
        // that refers to itself is stopped by this or by the depth limit.
        if (--budget_ < 0)
            refuse();
        qint64 position = objectAt(ref);
        const uchar marker = byteAt(position);
        const int type = marker >> 4;
        if (type == 0xA || type == 0xD) {
            Container container;
            container.isDict = type == 0xD;
            container.count = countAt(position, marker, quint64(refSize_) * (type == 0xD ? 2 : 1));
            // countAt() has moved `position` past the marker and any separate count, so it now
            // stands at the first reference.
            container.refs = position;
            stack.push_back(std::move(container));
            return;
        }
        place(stack, root, leafAt(position));
    }

    QVariant leafAt(qint64 position) const
    {
        const uchar marker = byteAt(position);
        const int info = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            unsupported();
        case 0x1:
            return integerAt(position + 1, info);
        case 0x2: {
            if (info == 2) {
                const quint32 bits = quint32(unsignedAt(position + 1, 4));
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return QVariant(double(value));
            }
            if (info == 3)
                return QVariant(doubleAt(position + 1));
            refuse();
        }
        case 0x3: {
            if (marker != 0x33)
                refuse();
            const double seconds = doubleAt(position + 1);
            // Shifts the seconds to the Unix epoch and scales them: 0 becomes 978307200000000
            // microseconds. The limit below lies just under the largest 64-bit integer, so the
            // cast stays defined.
            const double microseconds = std::round((seconds + double(kReferenceDateOffset)) * 1e6);
            if (!std::isfinite(microseconds) || std::fabs(microseconds) > 9.2e18)
                refuse();
            return QVariant::fromValue(Date::fromMicroseconds(std::int64_t(microseconds)));
        }
        case 0x4: {
            const quint64 length = countAt(position, marker, 1);
            return QVariant(data_.mid(position, qsizetype(length)));
        }
        case 0x5: {
            const quint64 length = countAt(position, marker, 1);
            return QVariant(QString::fromLatin1(data_.constData() + position, qsizetype(length)));
        }
        case 0x6: {
            // The length counts UTF-16 units of two bytes each, not bytes, hence the unit size of
            // 2.
            const quint64 length = countAt(position, marker, 2);
            QString text(qsizetype(length), Qt::Uninitialized);
            for (quint64 i = 0; i < length; ++i)
                text[qsizetype(i)] = QChar(char16_t(unsignedAt(position + qint64(2 * i), 2)));
            return QVariant(text);
        }
        default:
            unsupported();
        }
    }

    // Integers of 1, 2 and 4 bytes are unsigned, 8 and 16 bytes signed; a 16-byte one is kept
    // only when it fits in 64 bits.
    QVariant integerAt(qint64 position, int info) const
    {
        if (info > 4)
            refuse();
        const int width = 1 << info;
        // A single byte 0xFF gives 255, while eight such bytes convert to -1.
        if (width <= 8)
            return QVariant(qint64(unsignedAt(position, width)));
        const quint64 high = unsignedAt(position, 8);
        const quint64 low = unsignedAt(position + 8, 8);
        const bool negative = low >> 63;
        // The upper half must only repeat the sign of the lower: 0 above 5 gives 5, but 0 above a
        // number whose top bit is set does not fit and gives an invalid value.
        if (high != (negative ? std::numeric_limits<quint64>::max() : 0))
            return QVariant();
        return QVariant(qint64(low));
    }

    double doubleAt(qint64 position) const
    {
        const quint64 bits = unsignedAt(position, 8);
        double value = 0;
        // Copies the bit pattern unchanged; a numeric conversion would yield a different number.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Only a reference, so the bytes must outlive the reader.
    const QByteArray& data_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 offsetTable_ = 0;
    qint64 budget_ = 0;
};

} // namespace

QVariant readPropertyList(const QByteArray& data)
{
    if (data.startsWith("bplist00"))
        return BinaryReader(data).read();
    // Leading white space is allowed before XML but not before the binary signature; empty data
    // matches neither and is refused.
    if (data.trimmed().startsWith('<'))
        return readXml(data);
    refuse();
}

} // namespace velora
