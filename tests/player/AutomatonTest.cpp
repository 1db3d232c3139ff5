/*
 * These tests drive an automaton with int states and string inputs and compare an ordered journal
 * of its replies and effect subscriptions with the expected text. In the fixture, start() builds
 * the machine and attaches the journal, then send() pushes inputs into a subject and runs the
 * virtual-time scheduler, so a test must call send() or start the scheduler before it looks at
 * results. Effects made by the journal write to the same log as the replies, which lets one
 * comparison check the order between the two. Two suites work without the fixture: one calls the
 * rule mappings directly as functions, the other uses real sender threads and waits for the
 * replies.
 */
#include "player/Automaton.h"
#include "rx/Rx.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace velora;

namespace {

using Machine = Automaton<int, std::string>;
using Rules = Machine::Rules;
using Transition = MachineTransition<int>;
using Log = std::vector<std::string>;

// A reply without a target state is a refusal: input "a" in state 5 gives "a:5 refused", while a
// move from 0 to 1 gives "a:0->1".
std::string describe(const Machine::ReplyType& reply)
{
    std::string text = reply.input() + ":" + std::to_string(reply.fromState());
    return reply.toState() ? text + "->" + std::to_string(*reply.toState()) : text + " refused";
}

// Everything the machine does, in the order it happens: replies, states, effect subscriptions.
struct Journal {
    // Mutable so that the const log() can lock it too.
    mutable std::mutex mutex;
    Log entries;

    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    Log log() const
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    // The observer keeps a plain pointer to this journal, so the journal must outlive whatever it
    // observes. Destroying a machine completes its replies, which still writes an entry here.
    rx::AnyObserver<Machine::ReplyType> replies()
    {
        return rx::AnyObserver<Machine::ReplyType>::withEventHandler([this](const rx::Event<Machine::ReplyType>& event) {
            if (event.isNext())
                add(describe(event.element()));
            else
                add(event.isCompleted() ? "completed" : "error");
        });
    }
    // An effect that notes its subscription and emits `inputs`; one that never completes also
    // notes its disposal.
    Machine::Effect effect(const std::string& name, std::vector<std::string> inputs = {}, bool completes = true)
    {
        // The body runs on subscription, not when effect() is called, so a rule can hold an effect
        // without leaving a trace in the log. Name and inputs are captured by copy because the
        // observable outlives this call.
        return rx::Observable<std::string>::create([this, name, inputs, completes](rx::AnyObserver<std::string> observer) {
            // Noted before anything is emitted, so the subscription precedes the replies to the
            // effect's own inputs.
            add("subscribe " + name);
            for (const auto& input : inputs)
                observer.onNext(input);
            if (completes) {
                observer.onCompleted();
                return rx::Disposable();
            }
            return rx::Disposable::create([this, name] { add("dispose " + name); });
        });
    }
};

// Every queue of the machine runs on virtual time: inputs are decided when the test runs the scheduler.
class AutomatonTest : public ::testing::Test {
protected:
    // Declared before the scope, which is initialised from it; members are also destroyed in
    // reverse order, so the scope ends first.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    rx::PublishSubject<std::string> inputs;
    Journal journal;

    std::unique_ptr<Machine> start(int state, Machine::EffectMapping rules, FlattenStrategy strategy = FlattenStrategy::merge)
    {
        auto machine = std::make_unique<Machine>(state, inputs.asObservable(), std::move(rules), strategy);
        // Subscribed before the machine is handed out, because replies are not replayed to later
        // subscribers.
        machine->replies().subscribe(journal.replies());
        return machine;
    }

    // Pushes the whole batch before time advances. Use separate calls when the first input and its
    // effects must settle before the next one arrives.
    void send(std::initializer_list<std::string> names)
    {
        for (const auto& name : names)
            inputs.onNext(name);
        scheduler->start();
    }
};

// A mapping that accepts any state and input and counts its calls. The counter is held by
// reference and must outlive the mapping.
Machine::Mapping counting(std::atomic<int>& calls, int next)
{
    return [&calls, next](const int&, const std::string&) -> std::optional<int> {
        ++calls;
        return next;
    };
}

} // namespace

TEST_F(AutomatonTest, AnInputNoRuleMatchesIsRefusedAndChangesNothing)
{
    Log states;
    // The only rule for "a" starts from 0, so in state 5 it fails on the state, while "b" fails on
    // the input.
    auto machine = start(5, Rules::reduce({Rules::withEffect(Rules::rule("a", Transition(0, 1)), journal.effect("a"))}));
    machine->stateStream().subscribe([&](int state) { states.push_back(std::to_string(state)); });

    send({"a", "b"});

    EXPECT_EQ(journal.log(), (Log{"a:5 refused", "b:5 refused"})) << "no effect is subscribed";
    // The single entry is the current state delivered on subscription; a refusal publishes no
    // state.
    EXPECT_EQ(states, Log{"5"});
    EXPECT_EQ(machine->state(), 5);
}

TEST_F(AutomatonTest, TheFirstMatchingRuleDecidesAndTheRulesAfterItAreNotCalled)
{
    std::atomic<int> laterCalls = 0;
    // Both mappings accept "go" in state 0, so their order alone decides between 1 and 2. The
    // counter is needed because the reply would look the same if the later mapping were called and
    // its result dropped.
    auto machine = start(0, Rules::withoutEffect(Rules::reduce({
                                Rules::rule("go", Transition(Transition::Predicate(Rules::any), 1)),
                                counting(laterCalls, 2),
                            })));

    send({"go"});

    EXPECT_EQ(journal.log(), Log{"go:0->1"});
    EXPECT_EQ(laterCalls, 0);
}

TEST(MachineRules, RulesTestTheInputThenTheStateAndMakeTheNextStateOnlyWhereBothPass)
{
    int nextCalls = 0;
    const Transition fromOneOrTwo(Transition::Predicate([](const int& state) { return state == 1 || state == 2; }),
                                  Transition::Next([&](const int& state) {
                                      ++nextCalls;
                                      return state * 10;
                                  }));
    const auto byValue = Rules::rule("go", fromOneOrTwo);
    const auto byPredicate = Rules::rule(Rules::InputPredicate([](const std::string& input) { return input.starts_with("g"); }),
                                         fromOneOrTwo);
    const auto anyState = Rules::rule("go", Transition::Next([&](const int& state) {
        ++nextCalls;
        return state + 1;
    }));
    const auto none = Rules::reduce(std::vector<Machine::Mapping>{});
    struct Case {
        const char* name;
        // Held by reference, so the mappings above must stay alive as long as the table.
        const Machine::Mapping& mapping;
        int state;
        std::string input;
        std::optional<int> next;
    };
    const Case cases[] = {
        {"value rule, both pass", byValue, 2, "go", 20},
        {"value rule, other input", byValue, 2, "stop", std::nullopt},
        {"value rule, other state", byValue, 3, "go", std::nullopt},
        {"predicate rule", byPredicate, 1, "gone", 10},
        {"predicate rule, other input", byPredicate, 1, "stop", std::nullopt},
        {"any state", anyState, 7, "go", 8},
        {"empty reduce", none, 1, "go", std::nullopt},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that the count below belongs to one mapping call.
        nextCalls = 0;
        const bool applies = c.next.has_value();
        EXPECT_EQ(c.mapping(c.state, c.input), c.next) << c.name;
        EXPECT_EQ(nextCalls, applies ? 1 : 0) << c.name << ": the next state is made only where the rule applies";
    }
    // nextState() does not test the starting state: 9 still leads to 2, although this transition
    // starts from 1. That test belongs to fromState().
    EXPECT_EQ(Transition(1, 2).nextState(9), 2) << "a state as next leads there from anywhere";
    EXPECT_FALSE(Transition(1, 2).fromState(2));
}

TEST_F(AutomatonTest, ASuccessToTheSameStateIsStoredAgain)
{
    Log states;
    auto machine = start(3, Rules::withoutEffect(Rules::rule("stay", Transition(3, 3))));
    machine->stateStream().subscribe([&](int state) { states.push_back(std::to_string(state)); });

    send({"stay", "stay"});

    EXPECT_EQ(journal.log(), (Log{"stay:3->3", "stay:3->3"}));
    // One entry comes from the subscription and one from each "stay"; equal states are not
    // filtered out.
    EXPECT_EQ(states, (Log{"3", "3", "3"}));
}

TEST_F(AutomatonTest, EffectInputsAreDecidedInOrderAfterTheReplyOfTheirInput)
{
    // The rules form a chain, so order shows in the result: "b" is accepted only in state 1 and
    // "c" only in state 2. If "b" were decided before the move to 1, it would be refused.
    auto machine = start(0, Rules::reduce({
                                Rules::withEffect(Rules::rule("a", Transition(0, 1)), journal.effect("a", {"b", "c"})),
                                Rules::withoutEffect(Rules::rule("b", Transition(1, 2))),
                                Rules::withoutEffect(Rules::rule("c", Transition(2, 3))),
                            }));

    send({"a"});

    EXPECT_EQ(journal.log(), (Log{"a:0->1", "subscribe a", "b:1->2", "c:2->3"}));
    EXPECT_EQ(machine->state(), 3);
}

TEST_F(AutomatonTest, EffectsFeedBackAtEveryLevel)
{
    // Here "b" comes from an effect and starts an effect of its own, whose "c" must also reach the
    // machine.
    auto machine = start(0, Rules::reduce({
                                Rules::withEffect(Rules::rule("a", Transition(0, 1)), journal.effect("a", {"b"})),
                                Rules::withEffect(Rules::rule("b", Transition(1, 2)), journal.effect("b", {"c"})),
                                Rules::withoutEffect(Rules::rule("c", Transition(2, 3))),
                            }));

    send({"a"});

    EXPECT_EQ(journal.log(), (Log{"a:0->1", "subscribe a", "b:1->2", "subscribe b", "c:2->3"}));
}

// The factory runs twice for each accepted input, so it should only build the effect; work that
// must happen once belongs in the subscription.
TEST_F(AutomatonTest, AnEffectMadeFromTheInputIsMadeForEachMappingCallButSubscribedOnce)
{
    Log made;
    const std::function<Machine::Effect(const std::string&)> effectOf = [&](const std::string& input) {
        made.push_back(input);
        return journal.effect(input);
    };
    auto machine = start(0, Rules::withEffect(Rules::rule(Rules::InputPredicate([](const std::string& input) { return input != "x"; }),
                                                          Transition::Next([](const int& state) { return state + 1; })),
                                              effectOf));

    send({"p", "x", "q"});

    EXPECT_EQ(made, (Log{"p", "p", "q", "q"})) << "made for the decided input, twice, only where the rule applies";
    EXPECT_EQ(journal.log(),
              (Log{"p:0->1", "subscribe p", "x:1 refused", "q:1->2", "subscribe q"}));
}

// Two inputs whose effects both keep running: with merge both effects feed back; with latest the
// second input disposes the first effect, whose later inputs never arrive.
TEST_F(AutomatonTest, TheStrategyDecidesWhetherAnEarlierEffectKeepsFeedingBack)
{
    for (const auto strategy : {FlattenStrategy::merge, FlattenStrategy::latest}) {
        SCOPED_TRACE(strategy == FlattenStrategy::merge ? "merge" : "latest");
        // The machine of the previous pass added "completed" when it was destroyed at the end of
        // the loop body, so the log must be emptied here. No machine is alive at this point, so
        // the entries are touched without the lock.
        journal.entries.clear();
        rx::PublishSubject<std::string> first;
        rx::PublishSubject<std::string> second;
        const auto tick = Transition::Next([](const int& state) { return state + 1; });
        // The catch-all rule has to come last: the first match decides, so placed earlier it would
        // take "one" and "two" and their effects would not be subscribed.
        auto machine = start(0, Rules::reduce({
                                    Rules::withEffect(Rules::rule("one", tick), first.asObservable()),
                                    Rules::withEffect(Rules::rule("two", tick), second.asObservable()),
                                    Rules::withoutEffect(Rules::rule(Rules::InputPredicate(Rules::any), tick)),
                                }),
                                strategy);

        send({"one", "two"});
        // With latest, "two" has already replaced the first effect, so both values sent through
        // this subject find no observer. Only "from-two" arrives and moves 2 to 3, whereas merge
        // counts on to 5.
        first.onNext("from-one");
        second.onNext("from-two");
        first.onNext("from-one-again");
        scheduler->start();

        if (strategy == FlattenStrategy::merge)
            EXPECT_EQ(journal.log(), (Log{"one:0->1", "two:1->2", "from-one:2->3", "from-two:3->4", "from-one-again:4->5"}));
        else
            EXPECT_EQ(journal.log(), (Log{"one:0->1", "two:1->2", "from-two:2->3"}));
        EXPECT_EQ(first.hasObservers(), strategy == FlattenStrategy::merge);
    }
}

TEST_F(AutomatonTest, AnEffectErrorEndsTheReplies)
{
    auto machine = start(0, Rules::reduce({
                                Rules::withEffect(Rules::rule("fail", Transition(0, 1)),
                                                  Machine::Effect::error(std::make_exception_ptr(std::runtime_error("effect failed")))),
                                Rules::withoutEffect(Rules::rule("next", Transition::Next([](const int& s) { return s + 1; }))),
                            }));

    send({"fail"});
    // Sent separately, so the error has already ended the replies. The rule accepts any state, so
    // a working machine would have moved to 2 instead of staying at 1.
    send({"next"});

    EXPECT_EQ(journal.log(), (Log{"fail:0->1", "error"})) << "inputs after the error get no reply";
    EXPECT_EQ(machine->state(), 1);
}

TEST_F(AutomatonTest, RepliesCompleteOnceTheInputAndEveryEffectHaveCompleted)
{
    rx::PublishSubject<std::string> effect;
    auto machine = start(0, Rules::reduce({
                                Rules::withEffect(Rules::rule("a", Transition(0, 1)), effect.asObservable()),
                                Rules::withoutEffect(Rules::rule("b", Transition(1, 2))),
                            }));

    send({"a"});
    // Ending the input is not enough to complete the replies, since the effect of "a" is still
    // running and can still move the machine from 1 to 2.
    inputs.onCompleted();
    scheduler->start();
    effect.onNext("b");
    scheduler->start();
    EXPECT_EQ(journal.log(), (Log{"a:0->1", "b:1->2"})) << "a running effect goes on after the input stream ends";

    effect.onCompleted();
    scheduler->start();
    EXPECT_EQ(journal.log().back(), "completed");
}

TEST_F(AutomatonTest, ALateSubscriberGetsNoEarlierReplyButTheCurrentState)
{
    // Declared before the machine so that it is destroyed after it: the machine's end still sends
    // "completed" to this journal.
    Journal late;
    Log states;
    auto machine = start(0, Rules::withoutEffect(Rules::rule("a", Transition::Next([](const int& s) { return s + 1; }))));
    send({"a", "a"});

    machine->replies().subscribe(late.replies());
    machine->stateStream().subscribe([&](int state) { states.push_back(std::to_string(state)); });
    EXPECT_TRUE(late.log().empty());
    EXPECT_EQ(states, Log{"2"});

    send({"a"});
    EXPECT_EQ(late.log(), Log{"a:2->3"});
}

TEST_F(AutomatonTest, DestroyingTheMachineCompletesRepliesAndDisposesRunningEffects)
{
    // The effect is told not to complete, so it is still running at reset and has a disposal to
    // record.
    auto machine = start(0, Rules::withEffect(Rules::rule("a", Transition(0, 1)), journal.effect("a", {}, false)));
    send({"a"});

    machine.reset();

    // Order matters here: replies complete before the running effect is disposed.
    EXPECT_EQ(journal.log(), (Log{"a:0->1", "subscribe a", "completed", "dispose a"}));
    EXPECT_FALSE(inputs.hasObservers());
}

TEST(AutomatonQueue, InputsFromManyThreadsAreDecidedOneAtATimeOnTheWorkingQueue)
{
    constexpr int threads = 4;
    constexpr int perThread = 250;
    rx::PublishSubject<std::string> inputs;
    std::atomic<int> replies = 0;
    std::atomic<int> offQueue = 0;
    std::atomic<int> outOfOrder = 0;
    auto machine = std::make_unique<Machine>(0, inputs.asObservable(),
                                             Rules::rule("+", Transition::Next([](const int& s) { return s + 1; })));
    // Since each input adds one, the number of replies so far must equal the state the next one
    // starts from; the third reply, for example, has to be 2->3 while the count is 2. The target
    // can be dereferenced because the rule accepts "+" in any state.
    machine->replies().subscribe([&](const Machine::ReplyType& reply) {
        if (!machine->workingQueue().isCurrent())
            ++offQueue;
        if (*reply.toState() != reply.fromState() + 1 || reply.fromState() != replies)
            ++outOfOrder;
        // Counted after the checks, so once the total is reached both error counters are final.
        ++replies;
    });

    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                inputs.onNext("+");
        });
    for (auto& sender : senders)
        sender.join();

    // Joined senders have only delivered their inputs; the working queue may still be deciding
    // them. The assertion ends the test if the 4 * 250 = 1000 replies do not arrive.
    ASSERT_TRUE(test::waitUntil([&] { return replies == threads * perThread; }));
    EXPECT_EQ(machine->state(), threads * perThread);
    EXPECT_EQ(offQueue, 0);
    EXPECT_EQ(outOfOrder, 0);
}
