#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace velora {

// One record of downloaded files: who fetched it, when, and from where.
class QBQuarantineEntry {
public:
    static const QString eventIdentifierKey;        // "LSQuarantineEventIdentifier"
    static const QString agentBundleIdentifierKey;  // "LSQuarantineAgentBundleIdentifier"
    static const QString agentNameKey;              // "LSQuarantineAgentName"
    static const QString timestampKey;              // "LSQuarantineTimeStamp"
    static const QString dataURLStringKey;          // "LSQuarantineDataURLString"
    static const QString senderNameKey;             // "LSQuarantineSenderName"
    static const QString senderAddressKey;          // "LSQuarantineSenderAddress"
    static const QString typeKey;                   // "LSQuarantineTypeNumber"
    static const QString originTitleKey;            // "LSQuarantineOriginTitle"
    static const QString originURLStringKey;        // "LSQuarantineOriginURLString"
    static const QString originAliasKey;            // "LSQuarantineOriginAlias"

    // Missing keys and texts that are not strings give none; a time stamp or type without a
    // number reading gives 0.
    static QBQuarantineEntry entryWithDictionary(const QVariantMap& dictionary);

    // The two URL strings are kept only when they hold strings.
    QBQuarantineEntry(std::optional<QString> eventIdentifier, std::optional<QString> agentBundleIdentifier,
                      std::optional<QString> agentName, double timestamp, const QVariant& dataURLString,
                      std::optional<QString> senderName, std::optional<QString> senderAddress, qint64 type,
                      std::optional<QString> originTitle, const QVariant& originURLString, QVariant originAlias);

    const std::optional<QString>& eventIdentifier() const { return eventIdentifier_; }
    const std::optional<QString>& agentBundleIdentifier() const { return agentBundleIdentifier_; }
    const std::optional<QString>& agentName() const { return agentName_; }
    // Seconds; larger is newer.
    double timestamp() const { return timestamp_; }
    const std::optional<QString>& dataURLString() const { return dataURLString_; }
    const std::optional<QString>& senderName() const { return senderName_; }
    const std::optional<QString>& senderAddress() const { return senderAddress_; }
    qint64 type() const { return type_; }
    const std::optional<QString>& originTitle() const { return originTitle_; }
    const std::optional<QString>& originURLString() const { return originURLString_; }
    const QVariant& originAlias() const { return originAlias_; }

private:
    std::optional<QString> eventIdentifier_;
    std::optional<QString> agentBundleIdentifier_;
    std::optional<QString> agentName_;
    double timestamp_;
    std::optional<QString> dataURLString_;
    std::optional<QString> senderName_;
    std::optional<QString> senderAddress_;
    qint64 type_;
    std::optional<QString> originTitle_;
    std::optional<QString> originURLString_;
    QVariant originAlias_;
};

} // namespace velora
