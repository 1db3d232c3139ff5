#pragma once

#include "dispatch/SerialQueue.h"
#include "player/FlattenStrategy.h"
#include "player/MachineRules.h"
#include "player/Reply.h"
#include "rx/BehaviorRelay.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Schedulers.h"

#include <memory>
#include <optional>
#include <string>

namespace velora {

// A reactive state machine. It decides every input of its input stream against its rules, one
// at a time on its own serial queue, answers each with a Reply, and feeds the inputs that a
// rule's effect produces back into itself, where they are decided like any other input.
//
// For one input the order is always: the decision, then (at once, on the working queue) the new
// state and the reply, and only then the subscription of the input's effect. Inputs an effect
// produces go through the queue again, so they are decided after the reply of the input that
// produced them. Each mapping is called twice per input (to pick the effect, then to form the
// reply), so mappings must be free of side effects; only the first call's effect is subscribed.
//
// An error of the input stream or of an effect ends the machine: `replies` ends with it and no
// further input is decided. Destroying the automaton completes `replies` and disposes every
// running effect.
template<class State, class Input>
class Automaton {
public:
    using Rules = MachineRules<State, Input>;
    using Mapping = typename Rules::Mapping;
    using EffectMapping = typename Rules::EffectMapping;
    using Effect = typename Rules::Effect;
    using ReplyType = Reply<State, Input>;

    static inline const std::string workingQueueLabel = "com.oxlune.velora.queue.machine";

    // Subscribes to `input` before returning; what a hot input emitted earlier is not seen.
    Automaton(State state, rx::Observable<Input> input, EffectMapping mapping, FlattenStrategy strategy = FlattenStrategy::merge)
        : workingQueue_(std::make_shared<dispatch::SerialQueue>(workingQueueLabel, dispatch::Qos::UserInteractive))
        , core_(std::make_shared<Core>(Core{std::move(mapping), rx::BehaviorRelay<State>(std::move(state)),
                                            rx::Schedulers::serial(workingQueue_), strategy}))
    {
        const auto core = core_;
        auto replies = recurInputProducer(core_, std::move(input))
                           .map([core](const Input& decided) {
                               const State from = core->state.value();
                               auto result = core->mapping(from, decided);
                               return result ? ReplyType::success(decided, from, std::move(result->first))
                                             : ReplyType::failure(decided, from);
                           })
                           .share(1);
        replies
            .subscribe([core](const ReplyType& reply) {
                if (reply.toState())
                    core->state.accept(*reply.toState());
            })
            .disposed(disposeBag_);
        replies.subscribe(replySubject_.asObserver()).disposed(disposeBag_);
    }

    // Rules without effects.
    Automaton(State state, rx::Observable<Input> input, Mapping mapping)
        : Automaton(std::move(state), std::move(input), Rules::withoutEffect(std::move(mapping)))
    {
    }

    ~Automaton() { replySubject_.onCompleted(); }

    Automaton(const Automaton&) = delete;
    Automaton& operator=(const Automaton&) = delete;

    // Every reply formed from now on, delivered on the working queue; nothing is replayed.
    rx::Observable<ReplyType> replies() const { return replySubject_.asObservable(); }
    // The current state; readable from any thread.
    State state() const { return core_->state.value(); }
    // The current state at once, then every state stored, even one equal to the state before.
    rx::Observable<State> stateStream() const { return core_->state.asObservable(); }
    dispatch::SerialQueue& workingQueue() const { return *workingQueue_; }

private:
    struct Core {
        EffectMapping mapping;
        rx::BehaviorRelay<State> state;
        // Decisions are made here, one at a time, in the order the inputs arrive.
        rx::SchedulerPtr waitingScheduler;
        FlattenStrategy strategy;
    };

    struct Decision {
        Input input;
        // Present where a rule applied.
        std::optional<Effect> effect;
    };

    // Every event is scheduled on its own, so that inputs from several producers are decided in
    // the order they arrived, whichever producer they came from.
    static rx::Observable<Input> onWaitingScheduler(const std::shared_ptr<Core>& core, rx::Observable<Input> producer)
    {
        return rx::Observable<Input>::create([core, producer = std::move(producer)](rx::AnyObserver<Input> observer) {
            return producer.materialize().subscribe([core, observer](const rx::Event<Input>& event) {
                core->waitingScheduler->schedule([observer, event] { observer.on(event); });
            });
        });
    }

    // The inputs of `producer` in the order decided, each accepted one followed by everything
    // its effect feeds back, decided the same way.
    static rx::Observable<Input> recurInputProducer(const std::shared_ptr<Core>& core, rx::Observable<Input> producer)
    {
        auto decided = onWaitingScheduler(core, std::move(producer))
                           .map([core](const Input& input) {
                               auto result = core->mapping(core->state.value(), input);
                               return Decision{input, result ? std::optional<Effect>(std::move(result->second)) : std::nullopt};
                           })
                           .share(1);
        auto refused = decided.filter([](const Decision& decision) { return !decision.effect; })
                           .map([](const Decision& decision) { return decision.input; });
        auto accepted = decided.filter([](const Decision& decision) { return decision.effect.has_value(); });
        const auto feedback = [core](const Decision& decision) {
            return rx::Observable<Input>::just(decision.input).concat(recurInputProducer(core, *decision.effect));
        };
        auto fedBack = core->strategy == FlattenStrategy::merge ? accepted.flatMap(feedback) : accepted.flatMapLatest(feedback);
        return rx::merge(refused, fedBack);
    }

    std::shared_ptr<dispatch::SerialQueue> workingQueue_;
    std::shared_ptr<Core> core_;
    rx::PublishSubject<ReplyType> replySubject_;
    // Last, so that it is disposed first.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
