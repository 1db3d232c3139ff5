#pragma once

#include <QStringList>
#include <memory>

namespace velora::test {

// A tray host's watcher on the session bus, as a desktop runs it: a connection of its own owns
// "org.kde.StatusNotifierWatcher" and answers RegisterStatusNotifierItem and the properties
// RegisteredStatusNotifierItems and IsStatusNotifierHostRegistered. It answers from a thread of
// its own, so code under test may call it blocking. Destroying it gives the name up, as a
// watcher that quits does. One that hangs takes every call and never answers.
class FakeStatusNotifierWatcher {
public:
    enum class Answers { Always, Never };

    explicit FakeStatusNotifierWatcher(bool hostRegistered = true, Answers answers = Answers::Always);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // False when the name was taken already.
    bool ownsName() const;
    // Every registration received, repeats included.
    QStringList registrations() const;
    // A host that starts after the watcher: the property turns true and the watcher says so.
    void registerHost();
    // A host that quits: the property turns false; the watcher says so only when `announce`,
    // since some watchers never do.
    void unregisterHost(bool announce);
    // Calls taken so far, answered or not.
    int calls() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velora::test
