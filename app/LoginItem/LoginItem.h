#pragma once

#include "LoginItemProtocol.h"

#include <QObject>
#include <QString>
#include <optional>

namespace velora {

// Launch at login through an XDG autostart entry named after the login item,
// "<bundleIdentifier>.desktop", that starts this program with "--login-item". Reading asks the
// autostart folders every time; an entry that is not ours, or is broken, reads false, and
// writing touches only ours. Switching off while a system-wide entry of ours starts the program
// writes the user's own entry with Hidden=true, which hides it. Both properties are also
// readable by name (the tutorial page's bridge).
class LoginItem final : public QObject, public LoginItemProtocol {
    Q_OBJECT
    Q_PROPERTY(QString bundleIdentifier READ bundleIdentifierText CONSTANT)
    Q_PROPERTY(bool enable READ enable WRITE setEnable)
public:
    static const QString mainBundleIdentifier;
    // The argument that marks a launch made at login.
    static const QString loginItemArgument;

    // An empty `programPath` means this program's own file.
    explicit LoginItem(std::optional<QString> mainIdentifier = mainBundleIdentifier, QString programPath = {});

    // The main identifier followed by ".LoginItem"; absent without one.
    const std::optional<QString>& bundleIdentifier() const { return bundleIdentifier_; }
    // Empty when absent.
    QString bundleIdentifierText() const { return bundleIdentifier_.value_or(QString()); }

    bool enable() const override;
    void setEnable(bool enable) override;

private:
    // The entry's file name; there is a bundle identifier.
    QString fileName() const;

    std::optional<QString> bundleIdentifier_;
    QString programPath_;
};

} // namespace velora
