#include "PropertyList.h"

#include "foundation/Date.h"

#include <QVariantList>
#include <QVariantMap>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace velora {

namespace {

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01.
constexpr std::int64_t kReferenceDateOffset = 978307200;
// Deeper nesting than any configuration file needs only comes from broken or hostile data.
constexpr int kMaxDepth = 64;

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
struct MallocFree {
    void operator()(void* memory) const { std::free(memory); }
};

QVariant convert(plist_t node, int depth)
{
    if (depth > kMaxDepth)
        throw PropertyListError("The property list is nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // This libplist keeps negative integers in the same 64 bits.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        const std::unique_ptr<char, MallocFree> owned(text);
        return QVariant(QString::fromUtf8(text));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant::fromValue(
            Date::fromMicroseconds((kReferenceDateOffset + seconds) * 1000000 + microseconds));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            list.append(convert(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter rawIter = nullptr;
        plist_dict_new_iter(node, &rawIter);
        const std::unique_ptr<void, MallocFree> iter(rawIter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, rawIter, &rawKey, &value);
            const std::unique_ptr<char, MallocFree> key(rawKey);
            if (!value)
                break;
            map.insert(QString::fromUtf8(rawKey), convert(value, depth + 1));
        }
        return map;
    }
    default:
        throw PropertyListError("The property list holds a value of an unsupported type");
    }
}

} // namespace

QVariant readPropertyList(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        throw PropertyListError("The data is not a property list");
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    const std::unique_ptr<void, PlistFree> root(raw);
    if (!root)
        throw PropertyListError("The data is not a property list");
    return convert(root.get(), 0);
}

} // namespace velora
