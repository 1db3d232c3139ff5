#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace velora::desktop {

// What RandR tells of one X screen (one root window of the display).
struct RandrScreen {
    struct Output {
        std::uint32_t id = 0;
        // Connected and driven by a CRTC.
        bool active = false;
        bool operator==(const Output&) const = default;
    };
    struct Monitor {
        QString name;
        QRect geometry;
        bool operator==(const Monitor&) const = default;
    };

    QSize root;
    // By name; none without RandR 1.3. A name is unique only on its X screen (Xvfb names each
    // screen's output "screen").
    QHash<QString, Output> outputs;
    // As RandR 1.5 lists them; none without it.
    QList<Monitor> monitors;

    bool operator==(const RandrScreen&) const = default;
};

// Every X screen of `connection` in screen order, asked now; the requests of each step go out
// together. Without RandR only the roots' sizes.
QList<RandrScreen> readRandrScreens(xcb_connection_t* connection);

// The X screens of a display as RandR last told, kept on a connection of its own and read again
// once for each batch of changes the server reports (a screen's size, a CRTC or output, or a root
// reconfigured, RandR's word for a monitor made, moved or removed). Reading them costs no round
// trip: only events the server has already sent are taken first. Main thread; without a display
// there are no screens and no changes.
class RandrScreens final : public QObject {
public:
    // On `display` (empty: $DISPLAY).
    explicit RandrScreens(const QByteArray& display = {});
    ~RandrScreens() override;

    // The one of the application's X display, living as long as the application; null where the
    // application does not run on X11.
    static RandrScreens* ofApplication();
    // The name of the application's X display; empty where the application does not run on X11.
    static QByteArray applicationDisplay();

    QList<RandrScreen> screens();
    // One element after each batch of changes, once screens() tells it.
    rx::Observable<rx::Unit> changes() const { return changes_.asObservable(); }
    // How many X screens the display has; 0 without one.
    int screenCount() const;
    // False without a display, or once it went.
    bool isConnected() const;

private:
    // Takes the events the server sent; true where one told of a change.
    bool takeEvents(bool fromSocket);
    void readEvents();
    void read();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    QList<RandrScreen> screens_;
    rx::PublishSubject<rx::Unit> changes_;
};

} // namespace velora::desktop
