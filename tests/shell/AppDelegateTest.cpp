/*
 * Checks how AppDelegate hands application callbacks to its services: when it builds the list,
 * whom it calls and in what order, and how it settles a yes-or-no question. Each test gives the
 * delegate a builder function returning RecordingService objects that share one log, calls the
 * delegate, then compares the log or its length. Sharing the log is what makes the order across
 * services visible.
 */
#include "Shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velora {
namespace {

using Callback = ApplicationService::Callback;
using Log = std::vector<QString>;

// Records every callback it receives and answers the Boolean questions as told.
class RecordingService final : public ApplicationService {
public:
    RecordingService(QString name, Callbacks callbacks, std::shared_ptr<Log> log, bool answer = false)
        : name_(std::move(name)), callbacks_(callbacks), log_(std::move(log)), answer_(answer)
    {
    }

    // The class overrides all six callbacks, so only these flags tell the delegate which ones a
    // service wants. A call outside them would still be logged and so upset the expected logs.
    Callbacks callbacks() const override { return callbacks_; }
    void applicationDidFinishLaunching() override { note("launch"); }
    void applicationWillTerminate() override { note("terminate"); }
    // The comma operator logs the question first and then yields the fixed answer, so a service
    // that was asked leaves an entry whichever answer it gives.
    bool applicationShouldTerminateAfterLastWindowClosed() override { return note("last"), answer_; }
    bool applicationShouldHandleReopen(bool visible) override
    {
        return note(visible ? "reopen visible" : "reopen hidden"), answer_;
    }
    void applicationDidRegisterForRemoteNotifications(const QByteArray& token) override
    {
        note("token " + token.toHex());
    }
    void applicationDidReceiveRemoteNotification(const QVariantMap& info) override
    {
        // Only the entry under "k" is logged; a map without it, such as the empty one in the first
        // test, gives an empty string.
        note("remote " + info.value(QStringLiteral("k")).toString());
    }

private:
    void note(const QString& what) { log_->push_back(name_ + ": " + what); }

    QString name_;
    Callbacks callbacks_;
    std::shared_ptr<Log> log_;
    bool answer_;
};

const ApplicationService::Callbacks everything =
    Callback::didFinishLaunching | Callback::willTerminate | Callback::shouldTerminateAfterLastWindowClosed |
    Callback::shouldHandleReopen | Callback::didRegisterForRemoteNotifications | Callback::didReceiveRemoteNotification;

// Takes each of the six callbacks in turn as the first one a fresh delegate gets. The builder must
// not run on construction, must run once on that first call, and must not run again when all six
// follow.
TEST(AppDelegate, TheFirstCallbackOfAnyKindBuildsTheListOnceAndLaterOnesReuseIt)
{
    const std::vector<std::function<void(AppDelegate&)>> firstCallbacks = {
        [](AppDelegate& d) { d.applicationDidFinishLaunching(); },
        [](AppDelegate& d) { d.applicationWillTerminate(); },
        [](AppDelegate& d) { d.applicationShouldTerminateAfterLastWindowClosed(); },
        [](AppDelegate& d) { d.applicationShouldHandleReopen(true); },
        [](AppDelegate& d) { d.applicationDidRegisterForRemoteNotifications("t"); },
        [](AppDelegate& d) { d.applicationDidReceiveRemoteNotification({}); },
    };
    for (std::size_t i = 0; i < firstCallbacks.size(); ++i) {
        SCOPED_TRACE(i);
        auto log = std::make_shared<Log>();
        int builds = 0;
        AppDelegate delegate([&] {
            ++builds;
            return AppDelegate::ServiceList{std::make_shared<RecordingService>("a", everything, log)};
        });
        EXPECT_EQ(builds, 0);
        firstCallbacks[i](delegate);
        EXPECT_EQ(builds, 1);
        for (const auto& callback : firstCallbacks)
            callback(delegate);
        EXPECT_EQ(builds, 1);
        // The single service takes all six kinds, so the first call leaves one entry and the round
        // after it six, 7 in all. A first call that built the list but was not forwarded would
        // leave 6.
        EXPECT_EQ(log->size(), firstCallbacks.size() + 1);
    }
}

TEST(AppDelegate, ForwardsEachCallbackToItsImplementersInListOrderWithTheArgumentsUnchanged)
{
    auto log = std::make_shared<Log>();
    AppDelegate delegate([log] {
        return AppDelegate::ServiceList{
            std::make_shared<RecordingService>("first", Callback::didFinishLaunching | Callback::willTerminate |
                                                            Callback::didRegisterForRemoteNotifications |
                                                            Callback::didReceiveRemoteNotification,
                                               log),
            std::make_shared<RecordingService>("menu", ApplicationService::Callbacks(Callback::didFinishLaunching), log),
            std::make_shared<RecordingService>("window", Callback::didFinishLaunching |
                                                             Callback::shouldTerminateAfterLastWindowClosed |
                                                             Callback::shouldHandleReopen,
                                               log),
            std::make_shared<RecordingService>("silent", ApplicationService::Callbacks(), log),
        };
    });
    delegate.applicationDidFinishLaunching();
    delegate.applicationDidRegisterForRemoteNotifications(QByteArray::fromHex("0aff"));
    delegate.applicationDidReceiveRemoteNotification({{QStringLiteral("k"), QStringLiteral("v")}});
    delegate.applicationShouldHandleReopen(false);
    delegate.applicationShouldTerminateAfterLastWindowClosed();
    delegate.applicationWillTerminate();
    // Six calls give eight entries: the launch reaches three services in list order, the other
    // five calls one service each. "silent" declares no flags and so is absent.
    EXPECT_EQ(*log, (Log{"first: launch", "menu: launch", "window: launch", "first: token 0aff", "first: remote v",
                         "window: reopen hidden", "window: last", "first: terminate"}));
}

// With no implementer the answer is true. Otherwise the first implementer decides, yet the later
// ones are still asked: true, false gives true with 2 entries, and false, true gives false with 2.
TEST(AppDelegate, ABooleanQuestionAsksEveryImplementerAndTakesTheFirstAnswer)
{
    const Callback question = Callback::shouldHandleReopen;
    struct Case {
        std::vector<std::optional<bool>> answers; // absent: the service does not answer
        bool expected;
        std::size_t asked;
    };
    const std::vector<Case> cases = {
        {{}, true, 0},
        {{std::nullopt, std::nullopt}, true, 0},
        {{false}, false, 1},
        {{std::nullopt, false}, false, 1},
        {{true, false}, true, 2},
        {{false, true}, false, 2},
        {{std::nullopt, true, false}, true, 2},
    };
    for (const Case& c : cases) {
        for (const bool reopen : {true, false}) {
            auto log = std::make_shared<Log>();
            AppDelegate delegate([&] {
                AppDelegate::ServiceList list;
                for (const auto& answer : c.answers) {
                    // A service without an answer still sits in the list but declares only the
                    // launch callback, so {absent, true, false} must pass over it, take true and
                    // log 2 entries. The flags cover both questions, which lets one table check
                    // either.
                    const ApplicationService::Callbacks callbacks =
                        answer ? (Callback::shouldTerminateAfterLastWindowClosed | question)
                               : ApplicationService::Callbacks(Callback::didFinishLaunching);
                    list.push_back(std::make_shared<RecordingService>("s", callbacks, log, answer.value_or(false)));
                }
                return list;
            });
            const bool answer = reopen ? delegate.applicationShouldHandleReopen(true)
                                       : delegate.applicationShouldTerminateAfterLastWindowClosed();
            EXPECT_EQ(answer, c.expected);
            EXPECT_EQ(log->size(), c.asked);
        }
    }
}

} // namespace
} // namespace velora
