#pragma once

#include "Analytics/QBQuarantineEntry.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velora {

class DefaultsStore;

// The machine, network and campaign identifiers sent with each analytics event. Every failure
// gives none and prints nothing.
class UserIdentificator {
public:
    using InstallSource = std::function<std::optional<QBQuarantineEntry>()>;

    // Identifier files are read under `root` ("/" outside tests); `installSource` finds the
    // download record (by default the system's, through the download-source tracker).
    explicit UserIdentificator(std::shared_ptr<DefaultsStore> defaults, QString root = QStringLiteral("/"),
                               InstallSource installSource = {});

    // The machine id keyed for this program, as an upper-case UUID: the raw id itself never
    // leaves the machine. Read once.
    const std::optional<QString>& uid();
    // The hardware address of the interface of the default route, "0a:1b:2c:3d:4e:5f". Read once.
    const std::optional<QString>& mac();
    // The stored campaign id (empty included), else the "cid" of the download URL, which is
    // then stored. Asked on every read.
    std::optional<QString> cid();

    // The value of the first query item named exactly "cid"; none when that item has no "=".
    static std::optional<QString> campaignId(const QString& url);

private:
    std::optional<QString> readUid() const;
    std::optional<QString> readMac() const;

    std::shared_ptr<DefaultsStore> defaults_;
    QString root_;
    InstallSource installSource_;
    std::optional<std::optional<QString>> uid_;
    std::optional<std::optional<QString>> mac_;
};

} // namespace velora
