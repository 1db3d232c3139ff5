#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>
#include <cstdint>

class QDBusServiceWatcher;
struct xcb_connection_t;

namespace velora::kit {

// Which tray hosts the desktop runs, watched for as long as the program runs, since panels start
// and stop on their own: a StatusNotifierWatcher with a registered host on the session bus, and
// an XEmbed tray, the owner of the first screen's tray selection. The watcher is asked without
// waiting for it, since one that hangs must not hold the window's thread; `changed` says that an
// answer differs from the one before, or that the bus gave its first.
class TrayHostWatcher : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHostWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    // The watcher's last answer; a watcher that is absent, or silent for two seconds, has none.
    bool statusNotifierHostRegistered() const { return hostRegistered_; }
    // False until the bus has given its first answer.
    bool statusNotifierKnown() const { return hostKnown_; }
    bool xembedTrayPresent() const { return trayOwner_ != 0; }

signals:
    void changed();

private slots:
    // One question at a time; news that comes meanwhile asks again once it is answered.
    void askWatcher();

private:
    void watcherAnswered(bool registered);
    // Follows the names the hosts own now, found on the bus.
    void followHostNames();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // True when the owner is another than before.
    bool findTrayOwner();

    QDBusConnection bus_;
    QDBusServiceWatcher* hostNames_ = nullptr;
    bool hostRegistered_ = false;
    bool hostKnown_ = false;
    bool asking_ = false;
    bool askAgain_ = false;
    xcb_connection_t* x11_ = nullptr;
    std::uint32_t traySelection_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t trayOwner_ = 0;
};

} // namespace velora::kit
