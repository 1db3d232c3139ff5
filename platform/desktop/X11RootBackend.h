#pragma once

#include "desktop/DesktopBackend.h"

#include <memory>

namespace velora::desktop {

class RootRefits;
class X11Workspaces;

// The picture as the root window's background, the way X11 desktops without a desktop window
// of their own show one; each monitor on the root of its own X screen. Every change makes a new
// root-sized pixmap, names it in _XROOTPMAP_ID and ESETROOT_PMAP_ID and leaves it to the server,
// so the picture outlives the process; the one it replaces is freed a change later (or as the
// backend goes), as programs that read the property just before may still draw from it. What each monitor shows is recorded in the data folder with the
// areas it was painted for, and believed only while the root still names our pixmap. When an X
// screen changes its size or its monitors, as RandR tells, or shows at start a root painted for
// other monitors, its root is made again from the record, each picture filled into its monitor as
// it is now.
class X11RootBackend final : public DesktopBackend {
public:
    X11RootBackend();
    ~X11RootBackend() override;

    std::optional<QString> currentPicture(const Monitor& monitor) const override;
    bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) override;
    // Uploads the new root pixmap; the set only names it.
    Prepared preparePicture(const Monitor& monitor, const QString& file, const QImage* decoded) override;
    void setOnAllWorkspaces(const Monitor&, const QString&) override {}
    rx::Observable<rx::Unit> workspaceChanges() const override;

    // Where the record of an X screen's root is kept: "currentPicture.json" in the data folder,
    // "currentPicture-<number>.json" for the X screens beyond the first.
    static QString recordPath(int xScreen = 0);

private:
    std::shared_ptr<RootRefits> refits_;
    std::unique_ptr<X11Workspaces> workspaces_;
};

} // namespace velora::desktop
