#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QThread;

namespace velora {

// The one way out for a web engine the program runs: a SOCKS5 proxy in this process, on a
// loopback port, through which the engine makes every connection (WebRTC's TCP included). It
// takes a connection only from a socket this process holds, and resets any other before reading
// a byte. It looks each name up itself and judges every address where it connects it: on this
// computer, only the pages' site's own port while this user's socket holds it, checked before
// connecting and again on the very connection made; on the network of one of this computer's
// interfaces, only the site's own host and port; any other host as it is. Then it relays the
// bytes both ways.
class ConnectionGate {
public:
    // The process's gate, which holds no port until opened.
    static ConnectionGate& shared();

    // 0 until opened, or where no loopback port could be taken: the engine then connects nowhere.
    quint16 port() const { return port_; }
    // The engine's switches that send all its connections through the gate, loopback included;
    // once opened.
    QByteArray engineSwitches() const;
    // Takes its loopback port and starts taking connections on threads of its own, once; needs the
    // application object. They end with the application object, and the port is let go then.
    // `host`:`port` is the pages' site, the one service of this computer or its network they
    // reach; the last one given counts.
    void open(const QString& host, quint16 port);

    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

private:
    ConnectionGate() = default;
    bool listen();
    // Ends the threads, then closes the port and forgets it.
    void close();

    int listener_ = -1;
    quint16 port_ = 0;
    QThread* thread_ = nullptr;
};

} // namespace velora
