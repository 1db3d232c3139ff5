#pragma once

#include "desktop/Monitor.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace velora::desktop {

// Where the desktop picture of a monitor is read and written. Called on the main thread, but
// for preparePicture().
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;

    // A set made ready: run on the main thread, it shows the picture and answers as setPicture.
    using Prepared = std::function<bool()>;

    // The picture file the desktop shows on `monitor`, as far as it can tell; none when it
    // does not know or shows something that is not a file.
    virtual std::optional<QString> currentPicture(const Monitor& monitor) const = 0;
    // Shows `file` on `monitor`; `decoded` is the picture already in memory when at hand.
    // False when the desktop did not take it (a console line says why).
    virtual bool setPicture(const Monitor& monitor, const QString& file, const QImage* decoded) = 0;
    // Does ahead, on any thread, what setPicture can do without showing anything, so that the
    // set itself is quick. Dropped unrun, it leaves the desktop as it was.
    virtual Prepared preparePicture(const Monitor& monitor, const QString& file, const QImage* decoded)
    {
        return [this, monitor, file, image = decoded ? *decoded : QImage()] {
            return setPicture(monitor, file, image.isNull() ? nullptr : &image);
        };
    }
    // Makes `file` the picture of every workspace of `monitor`; nothing where one picture
    // serves every workspace.
    virtual void setOnAllWorkspaces(const Monitor& monitor, const QString& file) = 0;
    // One element whenever the user switches workspace; on the main thread.
    virtual rx::Observable<rx::Unit> workspaceChanges() const = 0;
};

} // namespace velora::desktop
