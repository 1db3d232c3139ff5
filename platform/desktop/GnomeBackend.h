#pragma once

#include "desktop/DesktopBackend.h"

#include <functional>
#include <memory>

namespace velora::desktop {

class X11Workspaces;

// GNOME's background settings through the gsettings tool: "picture-uri" and "picture-uri-dark"
// as encoded file URIs. With one monitor the file itself, zoomed; with several, one composed
// picture of the whole desktop under a new name each time (GNOME does not reload an unchanged
// URI), spanned, the one before removed. The composed picture's parts are recorded in the data
// folder, valid while the setting still names it.
class GnomeBackend final : public DesktopBackend {
public:
    explicit GnomeBackend(std::function<QList<Monitor>()> monitors, QString gsettings = QStringLiteral("gsettings"));
    ~GnomeBackend() override;

    std::optional<QString> currentPicture(const Monitor& monitor) const override;
    bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) override;
    void setOnAllWorkspaces(const Monitor&, const QString&) override {}
    rx::Observable<rx::Unit> workspaceChanges() const override;

    // "'…'" as GVariant text reads it back as exactly `text`.
    static QString variantString(const QString& text);
    // The string a GVariant text holds; none when it is no string.
    static std::optional<QString> parseVariantString(const QString& text);

private:
    std::optional<QString> pictureUri() const;
    bool write(const QString& uri, const QString& options);

    std::function<QList<Monitor>()> monitors_;
    QString gsettings_;
    std::unique_ptr<X11Workspaces> workspaces_;
};

} // namespace velora::desktop
