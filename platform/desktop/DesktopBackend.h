#pragma once

#include "desktop/Monitor.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QImage>
#include <QString>
#include <optional>

namespace velora::desktop {

// Where the desktop picture of a monitor is read and written. Called on the main thread.
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;

    // The picture file the desktop shows on `monitor`, as far as it can tell; none when it
    // does not know or shows something that is not a file.
    virtual std::optional<QString> currentPicture(const Monitor& monitor) const = 0;
    // Shows `file` on `monitor`; `decoded` is the picture already in memory when at hand.
    // False when the desktop did not take it (a console line says why).
    virtual bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) = 0;
    // Makes `file` the picture of every workspace of `monitor`; nothing where one picture
    // serves every workspace.
    virtual void setOnAllWorkspaces(const Monitor& monitor, const QString& file) = 0;
    // One element whenever the user switches workspace; on the main thread.
    virtual rx::Observable<rx::Unit> workspaceChanges() const = 0;
};

} // namespace velora::desktop
