/*
 * Builds a record of one download from a loosely typed map, checking the type of each value
 * instead of converting it. The factory looks up the keys and settles the numbers, while the
 * constructor reduces the two URL values itself, so direct callers get the same URL check. The
 * record has no setters.
 */
#include "QBQuarantineEntry.h"

namespace velora {

// Initialisation order against statics in other source files is not fixed, so code that runs
// before main must not rely on these keys.
const QString QBQuarantineEntry::eventIdentifierKey = QStringLiteral("LSQuarantineEventIdentifier");
const QString QBQuarantineEntry::agentBundleIdentifierKey = QStringLiteral("LSQuarantineAgentBundleIdentifier");
const QString QBQuarantineEntry::agentNameKey = QStringLiteral("LSQuarantineAgentName");
const QString QBQuarantineEntry::timestampKey = QStringLiteral("LSQuarantineTimeStamp");
const QString QBQuarantineEntry::dataURLStringKey = QStringLiteral("LSQuarantineDataURLString");
const QString QBQuarantineEntry::senderNameKey = QStringLiteral("LSQuarantineSenderName");
const QString QBQuarantineEntry::senderAddressKey = QStringLiteral("LSQuarantineSenderAddress");
const QString QBQuarantineEntry::typeKey = QStringLiteral("LSQuarantineTypeNumber");
const QString QBQuarantineEntry::originTitleKey = QStringLiteral("LSQuarantineOriginTitle");
const QString QBQuarantineEntry::originURLStringKey = QStringLiteral("LSQuarantineOriginURLString");
const QString QBQuarantineEntry::originAliasKey = QStringLiteral("LSQuarantineOriginAlias");

namespace {

// The number 5 gives none, although QVariant would convert it to "5". An empty string is still a
// string and stays present.
std::optional<QString> text(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// A string such as "12" is refused even though QVariant could read it as a number.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // A Boolean counts as a number, so true is read as 1.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QBQuarantineEntry QBQuarantineEntry::entryWithDictionary(const QVariantMap& d)
{
    // A missing key yields an invalid QVariant, which passes neither the text nor the number test
    // and so ends as none or 0.
    const QVariant timestamp = d.value(timestampKey);
    const QVariant type = d.value(typeKey);
    // Several neighbouring arguments share a type, so a swapped pair would still compile; keep
    // this order in step with the constructor.
    return QBQuarantineEntry(text(d.value(eventIdentifierKey)), text(d.value(agentBundleIdentifierKey)),
                             text(d.value(agentNameKey)), isNumber(timestamp) ? timestamp.toDouble() : 0,
                             d.value(dataURLStringKey), text(d.value(senderNameKey)), text(d.value(senderAddressKey)),
                             isNumber(type) ? type.toLongLong() : 0, text(d.value(originTitleKey)),
                             d.value(originURLStringKey), d.value(originAliasKey));
}

// The alias is the one value stored without a type check; it stays an invalid QVariant when the
// map had none.
QBQuarantineEntry::QBQuarantineEntry(std::optional<QString> eventIdentifier,
                                     std::optional<QString> agentBundleIdentifier, std::optional<QString> agentName,
                                     double timestamp, const QVariant& dataURLString,
                                     std::optional<QString> senderName, std::optional<QString> senderAddress,
                                     qint64 type, std::optional<QString> originTitle,
                                     const QVariant& originURLString, QVariant originAlias)
    : eventIdentifier_(std::move(eventIdentifier)),
      agentBundleIdentifier_(std::move(agentBundleIdentifier)),
      agentName_(std::move(agentName)),
      timestamp_(timestamp),
      dataURLString_(text(dataURLString)),
      senderName_(std::move(senderName)),
      senderAddress_(std::move(senderAddress)),
      type_(type),
      originTitle_(std::move(originTitle)),
      originURLString_(text(originURLString)),
      originAlias_(std::move(originAlias))
{
}

} // namespace velora
