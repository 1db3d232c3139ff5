/*
 * Runs animations from one shared engine on the main scheduler. add() stores a run for a target
 * and key and asks for a frame; tick() applies the runs that are due, takes the ended ones out and
 * then calls their completions. Setters and completions may call back into the engine, so runs
 * leave runs_ before their completions are called, and loops that reach such code walk a copy.
 * scheduleFrame() follows these changes to keep one frame pending while runs remain.
 */
#include "animation/Engine.h"

#include "animation/detail/Track.h"
#include "dispatch/Clock.h"
#include "rx/Schedulers.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velora::animation {

namespace detail {

// Holds no lock: calls must come on the thread that runs the main scheduler's frames.
class Engine {
public:
    static Engine& shared()
    {
        static Engine engine;
        return engine;
    }

    void add(QObject& target, const QString& key, std::shared_ptr<Animation> animation);
    void remove(QObject& target, const QString& key);
    std::shared_ptr<Animation> animation(const QObject& target, const QString& key) const;
    QStringList keys(const QObject& target) const;

private:
    using Clock = dispatch::Clock;
    using TimePoint = Clock::time_point;

    // Shared, so a run taken out of runs_ lives on for whoever is still working with it.
    struct Run {
        // Goes null with the object; owner stays, but is only compared, not dereferenced.
        QPointer<QObject> target;
        const QObject* owner; // the target's identity, also once it has gone
        QString key;
        std::shared_ptr<Animation> animation;
        bool autoreverses;
        TimePoint begin;
        std::unique_ptr<Track> track; // made at the first frame after the begin
        // Means something only once track is set.
        TimePoint end;
        bool active = true;
    };
    using RunPtr = std::shared_ptr<Run>;

    RunPtr find(const QObject* owner, const QString& key) const;
    RunPtr take(const QObject* owner, const QString& key);
    void detach(const RunPtr& run);
    void watch(QObject& target);
    void targetDestroyed(QObject* target);
    void tick();
    void scheduleFrame();

    std::vector<RunPtr> runs_; // in the order they were added
    // One connection to destroyed() for each target that has runs.
    std::unordered_map<const QObject*, QMetaObject::Connection> watched_;
    // Targets whose completions run from their destruction: nothing new may start on them.
    std::unordered_set<const QObject*> dying_;
    rx::Disposable frame_;
    // Only compared with the current scheduler, which it does not keep alive.
    std::weak_ptr<rx::Scheduler> frameScheduler_;
    TimePoint frameDue_;
    bool framePending_ = false;
};

void Engine::add(QObject& target, const QString& key, std::shared_ptr<Animation> animation)
{
    // Checked first: a target in its destructor no longer has its own class.
    if (dying_.contains(&target)) {
        animation->complete(false);
        return;
    }
    animation->checkTarget(target);
    // The old animation's completion may itself start one under the key; the caller's is the
    // newest wish, so it replaces that one too.
    while (const auto old = take(&target, key))
        old->animation->complete(false);

    auto run = std::make_shared<Run>();
    run->target = &target;
    run->owner = &target;
    run->key = key;
    run->autoreverses = animation->autoreverses();
    // A run without delay begins now, so its first frame is due at once.
    run->begin = Clock::now() + std::chrono::round<Clock::duration>(animation->delay());
    run->animation = std::move(animation);
    watch(target);
    runs_.push_back(std::move(run));
    scheduleFrame();
}

void Engine::remove(QObject& target, const QString& key)
{
    if (const auto run = take(&target, key)) {
        // The run is already out of the list, so its completion may add a new one under the same
        // key.
        run->animation->complete(false);
        scheduleFrame();
    }
}

std::shared_ptr<Animation> Engine::animation(const QObject& target, const QString& key) const
{
    const auto run = find(&target, key);
    return run ? run->animation : nullptr;
}

QStringList Engine::keys(const QObject& target) const
{
    QStringList keys;
    for (const auto& run : runs_) {
        if (run->owner == &target)
            keys.append(run->key);
    }
    return keys;
}

Engine::RunPtr Engine::find(const QObject* owner, const QString& key) const
{
    // add() empties a key before filling it, so at most one run matches.
    const auto found = std::find_if(runs_.begin(), runs_.end(),
                                    [&](const RunPtr& run) { return run->owner == owner && run->key == key; });
    return found == runs_.end() ? nullptr : *found;
}

Engine::RunPtr Engine::take(const QObject* owner, const QString& key)
{
    auto run = find(owner, key);
    if (run)
        detach(run);
    return run;
}

void Engine::detach(const RunPtr& run)
{
    // Tells a tick() that is walking its copy of the list to skip this run.
    run->active = false;
    std::erase(runs_, run);
    const bool idle = std::none_of(runs_.begin(), runs_.end(), [&](const RunPtr& other) { return other->owner == run->owner; });
    // On the target's destruction the connection has been erased beforehand, so there may be none
    // to cut.
    if (const auto watched = watched_.find(run->owner); idle && watched != watched_.end()) {
        QObject::disconnect(watched->second);
        watched_.erase(watched);
    }
}

void Engine::watch(QObject& target)
{
    if (watched_.contains(&target))
        return;
    watched_.emplace(&target, QObject::connect(&target, &QObject::destroyed, [this](QObject* object) {
        targetDestroyed(object);
    }));
}

void Engine::targetDestroyed(QObject* target)
{
    watched_.erase(target);
    // Gathered first, since detach() erases from runs_ and would upset a loop over it.
    std::vector<RunPtr> dropped;
    std::copy_if(runs_.begin(), runs_.end(), std::back_inserter(dropped),
                 [&](const RunPtr& run) { return run->owner == target; });
    // All are detached before the first completion, which therefore finds no run left on the
    // target.
    for (const auto& run : dropped)
        detach(run);
    dying_.insert(target);
    for (const auto& run : dropped)
        run->animation->complete(false);
    dying_.erase(target);
    scheduleFrame();
}

void Engine::tick()
{
    // Cleared before any setter runs. Left set, with a due time now past, it would make
    // scheduleFrame() return early and the animations would stop.
    framePending_ = false;
    // Read once, so runs in the same frame stay in step.
    const TimePoint now = Clock::now();
    // Setters reach user code (a resize, say), which may stop runs or destroy targets.
    const auto running = runs_;
    std::vector<RunPtr> ended;
    for (const auto& run : running) {
        if (!run->active || !run->target || now < run->begin)
            continue;
        if (!run->track) {
            // The start value is read here, after the delay, but time counts from begin: a late
            // first frame skips ahead and does not lengthen the run.
            run->track = run->animation->begin(*run->target);
            // A track of 0.25 s that autoreverses ends 0.5 s after its begin.
            run->end = run->begin + std::chrono::round<Clock::duration>(runLength(*run->track, run->autoreverses));
        }
        const bool done = now >= run->end;
        // The end is rounded to the clock's tick; the last frame lands on the exact end value.
        const Seconds elapsed = done ? runLength(*run->track, run->autoreverses) : Seconds(now - run->begin);
        applyRun(*run->track, run->autoreverses, *run->target, elapsed);
        if (done)
            ended.push_back(run);
    }
    std::vector<RunPtr> finished;
    for (const auto& run : ended) {
        // A setter later in the same frame may have removed an ended run; its completion has then
        // already been called with false and must not run again.
        if (run->active) {
            detach(run);
            finished.push_back(run);
        }
    }
    for (const auto& run : finished)
        run->animation->complete(true);
    scheduleFrame();
}

void Engine::scheduleFrame()
{
    // With nothing to run the engine sleeps until the next add().
    if (runs_.empty()) {
        frame_.dispose();
        framePending_ = false;
        return;
    }
    const TimePoint now = Clock::now();
    // The next multiple of frameInterval strictly after now, which lets runs share frames. Were
    // the interval 10 ms, 25 ms would give 30 and 30 would give 40.
    const TimePoint nextOnGrid((now.time_since_epoch() / frameInterval + 1) * frameInterval);
    TimePoint due = TimePoint::max();
    // A run without a track needs no frame before its begin; a started one wakes at the next grid
    // point or at its end, whichever comes first.
    for (const auto& run : runs_)
        due = std::min(due, run->track ? std::min(run->end, nextOnGrid) : run->begin);
    // A begin or end already past would otherwise give a negative wait.
    due = std::max(due, now);

    // A test may have put another scheduler in place since the frame was asked for.
    const auto scheduler = rx::Schedulers::main();
    // A pending frame that comes early enough is kept, as tick() works out the next one anyway.
    if (framePending_ && frameDue_ <= due && frameScheduler_.lock() == scheduler)
        return;
    frame_.dispose();
    framePending_ = true;
    frameDue_ = due;
    frameScheduler_ = scheduler;
    frame_ = scheduler->scheduleAfter(due - now, [this] { tick(); });
}

} // namespace detail

void add(QObject& target, const QString& key, std::shared_ptr<Animation> animation)
{
    detail::Engine::shared().add(target, key, std::move(animation));
}

void remove(QObject& target, const QString& key)
{
    detail::Engine::shared().remove(target, key);
}

// Null when nothing runs under the key; an animation still waiting out its delay is found too.
std::shared_ptr<Animation> animationForKey(const QObject& target, const QString& key)
{
    return detail::Engine::shared().animation(target, key);
}

QStringList animationKeys(const QObject& target)
{
    return detail::Engine::shared().keys(target);
}

} // namespace velora::animation
