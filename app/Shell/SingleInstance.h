#pragma once

#include "rx/Disposable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace velora {

// Keeps one running copy of the program per user session. The first start owns the session-bus
// name and answers org.freedesktop.Application.Activate; without a session bus, a lock file and a
// local socket in the runtime folder stand in. A later start asks the first to come forward,
// passing on its startup notification id, which tells when the user launched it. The local socket
// holds a peer for 3 s at most to send its line, and 16 peers at once: a newcomer closes the
// oldest, once a line it has sent is acted on, so a real start gets through however many silent
// peers come before or after it.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static const QString busName;
    static const QString objectPath;

    using Activated = std::function<void(const QString& startupId)>;

    // The first start gets the claim, and `activated` runs each time a later start asks, with
    // the id that start gave. A later start gets null once the first was asked, with the id
    // `startupId` makes, called then only; `runtimeFolder` holds the lock and socket used
    // without a bus, empty when the user has none (paths::runtimeDir). Throws Error when it
    // cannot tell whether another copy runs (the bus refuses the name, or the lock cannot be
    // taken nor found held).
    static std::unique_ptr<SingleInstance> claim(Activated activated, const QString& runtimeFolder,
                                                 const std::function<QString()>& startupId = {});
    ~SingleInstance() override;

private:
    SingleInstance(Activated activated, std::function<QString()> startupId);
    bool claimBus();
    bool claimLocal(const QString& runtimeFolder);
    QString startupId() const;
    void hold(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    struct Peer {
        QPointer<QLocalSocket> socket;
        rx::Disposable deadline;
    };

    Activated activated_;
    std::function<QString()> startupId_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QObject* busObject_ = nullptr;
    // The connected peers of the local socket, oldest first.
    std::deque<Peer> peers_;
};

} // namespace velora
