#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>
#include <cstdint>

struct xcb_connection_t;

namespace velora::kit {

// Which tray hosts the desktop runs, watched for as long as the program runs, since panels start
// and stop on their own: a StatusNotifierWatcher with a registered host on the session bus, and
// an XEmbed tray, the owner of the first screen's tray selection. `changed` says that either may
// have come or gone; the answers are asked afresh.
class TrayHostWatcher : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHostWatcher(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    // Asks the watcher, once the bus says it has an owner; waits two seconds at most.
    bool statusNotifierHostRegistered() const;
    bool xembedTrayPresent() const { return trayOwner_ != 0; }

signals:
    void changed();

private slots:
    void statusNotifierHostsChanged();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // True when the owner is another than before.
    bool findTrayOwner();

    QDBusConnection bus_;
    xcb_connection_t* x11_ = nullptr;
    std::uint32_t traySelection_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t trayOwner_ = 0;
};

} // namespace velora::kit
