#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace velora {

// Keeps one running copy of the program per user session. The first start owns the session-bus
// name and answers org.freedesktop.Application.Activate; without a session bus, a lock file and a
// local socket in the runtime folder stand in. A later start asks the first to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static const QString busName;
    static const QString objectPath;

    // The first start gets the claim, and `activated` runs each time a later start asks. A later
    // start gets null once the first was asked; `runtimeFolder` holds the lock and socket used
    // without a bus, empty when the user has none (paths::runtimeDir). Throws Error when it
    // cannot tell whether another copy runs (the bus refuses the name, or the lock cannot be
    // taken nor found held).
    static std::unique_ptr<SingleInstance> claim(std::function<void()> activated, const QString& runtimeFolder);
    ~SingleInstance() override;

private:
    explicit SingleInstance(std::function<void()> activated);
    bool claimBus();
    bool claimLocal(const QString& runtimeFolder);

    std::function<void()> activated_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QObject* busObject_ = nullptr;
};

} // namespace velora
