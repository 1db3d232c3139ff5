#pragma once

#include "desktop/DesktopBackend.h"

#include <memory>

namespace velora::desktop {

class X11Workspaces;

// XFCE's desktop settings over D-Bus (xfconf, channel "xfce4-desktop"): each monitor output and
// workspace has its own "last-image", filled ("image-style" 5). Values travel as typed D-Bus
// strings; the settings service must own its bus name, or be startable, before it is asked.
class XfceBackend final : public DesktopBackend {
public:
    XfceBackend();
    ~XfceBackend() override;

    std::optional<QString> currentPicture(const Monitor& monitor) const override;
    bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) override;
    void setOnAllWorkspaces(const Monitor& monitor, const QString& file) override;
    rx::Observable<rx::Unit> workspaceChanges() const override;

    // "/backdrop/screen0/monitor<output>/workspace<n>/<key>".
    static QString propertyPath(const Monitor& monitor, int workspace, const QString& key);

private:
    bool setFor(const Monitor& monitor, int workspace, const QString& file);

    std::unique_ptr<X11Workspaces> workspaces_;
};

} // namespace velora::desktop
