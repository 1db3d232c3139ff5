#pragma once

#include "foundation/SecretStore.h"
#include "rx/ReplaySubject.h"
#include "rx/Schedulers.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace velora::test {

// Secrets in memory, playing a keyring that keeps them beyond the session unless the test says
// otherwise. It answers at once, or a set time after each call (a keyring whose own dialog the user
// answers late), or refuses writes, or holds every answer while its gate is closed (a keyring that
// never answers) and gives them in order when the test opens it, or some of them when the test
// says. A call never waits, whatever the gate.
class FakeSecretStore final : public SecretStore {
public:
    rx::Observable<std::optional<QString>> read(const QString& key) override
    {
        rx::ReplaySubject<std::optional<QString>> answer(1);
        answerWhenOpen([this, key, answer] {
            if (std::unique_lock lock(mutex_); refusingReads_) {
                lock.unlock();
                answer.onError(std::make_exception_ptr(SecretStoreError("the keyring stayed locked")));
                return;
            }
            const auto held = stored(key);
            answer.onNext(held);
            answer.onCompleted();
        });
        return answer.asObservable();
    }
    rx::Observable<bool> write(const QString& key, const std::optional<QString>& secret) override
    {
        rx::ReplaySubject<bool> answer(1);
        answerWhenOpen([this, key, secret, answer] {
            std::unique_lock lock(mutex_);
            if (refusing_) {
                lock.unlock();
                answer.onError(std::make_exception_ptr(SecretStoreError("refused by the test")));
                return;
            }
            if (secret)
                secrets_[key] = *secret;
            else
                secrets_.erase(key);
            const bool lasting = lasting_;
            lock.unlock();
            answer.onNext(lasting);
            answer.onCompleted();
        });
        return answer.asObservable();
    }

    // What the store holds now, as the test sees it.
    std::optional<QString> stored(const QString& key) const
    {
        std::lock_guard lock(mutex_);
        const auto it = secrets_.find(key);
        return it == secrets_.end() ? std::nullopt : std::optional(it->second);
    }
    // Puts a secret in place as an earlier run left it.
    void put(const QString& key, const QString& secret)
    {
        std::lock_guard lock(mutex_);
        secrets_[key] = secret;
    }

    void setKeepsBeyondSession(bool lasting)
    {
        std::lock_guard lock(mutex_);
        lasting_ = lasting;
    }
    void refuseWrites(bool refuse)
    {
        std::lock_guard lock(mutex_);
        refusing_ = refuse;
    }
    // Reads fail, as when the user dismisses the keyring's unlock prompt.
    void refuseReads(bool refuse)
    {
        std::lock_guard lock(mutex_);
        refusingReads_ = refuse;
    }
    // Each call is carried out and answered `delay` after it is made, on the test's virtual time;
    // none: at once.
    void answerAfter(std::optional<rx::Duration> delay)
    {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    void closeGate()
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = false;
    }
    void openGate() { answerAll(take(std::numeric_limits<int>::max(), true)); }
    // Answers the first `count` calls waiting at the closed gate, in order; the gate stays closed.
    void answerHeld(int count) { answerAll(take(count, false)); }
    // Forgets the calls waiting at the closed gate, unanswered and not carried out: calls a
    // program made but never sent before it ended.
    void dropHeld()
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    // Calls that reached the store and wait at the closed gate.
    int waiting() const
    {
        std::lock_guard lock(mutex_);
        return int(held_.size());
    }

private:
    std::vector<std::function<void()>> take(int count, bool open)
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = gateOpen_ || open;
        const auto end = held_.begin() + std::min<std::ptrdiff_t>(count, std::ssize(held_));
        std::vector<std::function<void()>> taken(std::make_move_iterator(held_.begin()), std::make_move_iterator(end));
        held_.erase(held_.begin(), end);
        return taken;
    }
    static void answerAll(const std::vector<std::function<void()>>& answers)
    {
        for (const auto& each : answers)
            each();
    }
    void answerWhenOpen(std::function<void()> answer)
    {
        {
            std::lock_guard lock(mutex_);
            if (!gateOpen_) {
                held_.push_back(std::move(answer));
                return;
            }
            if (delay_) {
                // Same delay for every call, so they are still carried out in their order.
                rx::Schedulers::serial(std::string("fake keyring"))->scheduleAfter(*delay_, std::move(answer));
                return;
            }
        }
        answer();
    }

    mutable std::mutex mutex_;
    std::map<QString, QString> secrets_;
    std::vector<std::function<void()>> held_;
    bool refusing_ = false;
    bool refusingReads_ = false;
    bool gateOpen_ = true;
    bool lasting_ = true;
    std::optional<rx::Duration> delay_;
};

} // namespace velora::test
