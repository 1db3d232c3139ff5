#pragma once

#include "desktop/RootPixmaps.h"
#include "desktop/RootRecord.h"
#include "rx/DisposeBag.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace velora::desktop {

class ScreenChanges;
struct PreparedPixmap;

// Makes a root again, each monitor's picture from the record filled into its area as it is now,
// when RandR tells that the X screen's size or monitors changed, and at once where the root shows
// pictures painted for monitors that have changed since, also while the program was not running.
// Runs on the main thread but for the painting; a finished refit comes back through the
// application's event loop and finds this gone when it went first.
class RootRefits : public std::enable_shared_from_this<RootRefits> {
public:
    RootRefits();
    ~RootRefits();
    RootRefits(const RootRefits&) = delete;
    RootRefits& operator=(const RootRefits&) = delete;

    // Commits a set, holding back the pixmap it replaces.
    std::optional<RootRecord> commit(PreparedPixmap& prepared);
    void refitAll();
    // After a set: a pixmap made for the screen as it was before a change is fitted again.
    void setCommitted(int xScreen, const RootRecord& record);

private:
    // Refits under way on the pool and painted ones not yet taken by the event loop. Each holds
    // a connection of its own, which must close while its server lives: Xlib ends the whole
    // program when a connection to a server gone is used or closed. So the refits, as they go,
    // wait for those still painting and close every connection themselves.
    struct Finished {
        std::mutex mutex;
        std::condition_variable painted;
        int painting = 0;
        bool closed = false;
        QHash<int, std::shared_ptr<PreparedPixmap>> prepared;

        void start();
        // False once the refits went: `refit` is left to them to close.
        bool keep(int xScreen, std::shared_ptr<PreparedPixmap> refit);
        std::shared_ptr<PreparedPixmap> take(int xScreen);
        // Waits for the refits still painting, and drops them and what is left.
        void close();
    };

    // Makes the root of `xScreen` again where the record was painted for another layout than
    // the one now, or wherever `force` says.
    void refit(int xScreen, bool force);
    RootLayout layout(int xScreen) const;
    void finished(int xScreen, const std::shared_ptr<PreparedPixmap>& prepared);

    std::shared_ptr<Finished> done_ = std::make_shared<Finished>();
    RootPixmaps pixmaps_;
    const QPointer<ScreenChanges> screens_;
    QHash<int, RootLayout> fitted_;
    QSet<int> running_;
    // A change came while the refit ran; forced where a set came too.
    QHash<int, bool> again_;
    rx::DisposeBag bag_;
};

} // namespace velora::desktop
