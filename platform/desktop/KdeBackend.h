#pragma once

#include "desktop/DesktopBackend.h"

#include <memory>

namespace velora::desktop {

class X11Workspaces;

// Plasma's desktops through its scripting call (org.kde.PlasmaShell evaluateScript): the
// desktop whose screen geometry equals the monitor's gets the image wallpaper plugin with the
// picture. Outside text enters the script only as JSON literals.
class KdeBackend final : public DesktopBackend {
public:
    KdeBackend();
    ~KdeBackend() override;

    std::optional<QString> currentPicture(const Monitor& monitor) const override;
    bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) override;
    void setOnAllWorkspaces(const Monitor&, const QString&) override {}
    rx::Observable<rx::Unit> workspaceChanges() const override;

    // `text` as a JavaScript string literal that cannot end early, whatever it holds.
    static QString scriptLiteral(const QString& text);

private:
    std::unique_ptr<X11Workspaces> workspaces_;
};

} // namespace velora::desktop
