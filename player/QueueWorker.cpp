/*
 * Runs the player as a state machine fed by commands, sleep and wake, screen changes, finished
 * loads, reachability and a rotation timer. A command or a restore becomes a storage job whose
 * body works through job_, where setting writes and stream emissions wait as effects. When the
 * storage reports the end of the job, finishJob() releases those effects and tells the machine to
 * apply. The machine's replies in turn arm or clear the timer and freeze the countdown. The user's
 * own changes are also recorded in pending_ until their job has ended, so that a quit does not
 * lose them.
 */
#include "player/QueueWorker.h"

#include "Model/RotateInterval.h"
#include "data/Queries/Queries.h"
#include "data/Storage/StoreClosedError.h"
#include "foundation/Console.h"
#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "player/QueueWorkerError.h"
#include "player/QueueWorkerRules.h"
#include "rx/Schedulers.h"

#include <cmath>
#include <utility>

namespace velora {


// Construction takes two steps because setupBindings() needs weak_from_this(), which yields
// nothing until a shared_ptr owns the worker.
std::shared_ptr<QueueWorker> QueueWorker::create(std::shared_ptr<StorageServiceProtocol> storage,
                                                 std::shared_ptr<SleepMonitorProtocol> sleepMonitor,
                                                 std::shared_ptr<ScreenMonitorProtocol> screenMonitor,
                                                 std::shared_ptr<SettingKeeperProtocol> settingKeeper,
                                                 std::shared_ptr<PictureLoaderProtocol> pictureLoader,
                                                 std::shared_ptr<TrackerServiceProtocol> tracker,
                                                 std::shared_ptr<CachoryProtocol> cachory,
                                                 std::shared_ptr<Reachability> reachability,
                                                 rx::SchedulerPtr timerScheduler, std::function<Date()> clock)
{
    std::shared_ptr<QueueWorker> worker(new QueueWorker(std::move(storage), std::move(sleepMonitor), std::move(screenMonitor),
                                                        std::move(settingKeeper), std::move(pictureLoader), std::move(tracker),
                                                        std::move(cachory), std::move(reachability), std::move(timerScheduler),
                                                        std::move(clock)));
    worker->setupBindings();
    return worker;
}

// A null `timerScheduler` or an empty `clock` falls back to the main scheduler and the system
// time. The setting subjects start from the keeper's stored values, so a stream has something to
// show before the first job has run.
QueueWorker::QueueWorker(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<SleepMonitorProtocol> sleepMonitor,
                         std::shared_ptr<ScreenMonitorProtocol> screenMonitor,
                         std::shared_ptr<SettingKeeperProtocol> settingKeeper,
                         std::shared_ptr<PictureLoaderProtocol> pictureLoader,
                         std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<CachoryProtocol> cachory,
                         std::shared_ptr<Reachability> reachability, rx::SchedulerPtr timerScheduler,
                         std::function<Date()> clock)
    : tracker_(std::move(tracker)), storage_(std::move(storage)), sleepMonitor_(std::move(sleepMonitor)),
      screenMonitor_(std::move(screenMonitor)), settingKeeper_(std::move(settingKeeper)),
      pictureLoader_(std::move(pictureLoader)), cachory_(std::move(cachory)), reachability_(std::move(reachability)),
      pending_(std::make_shared<PendingChanges>(PendingChanges::defaultPath())), pendingSubject_(pending_->all()),
      timerScheduler_(timerScheduler ? std::move(timerScheduler) : rx::Schedulers::main()),
      now_(clock ? std::move(clock) : std::function<Date()>(&Date::now)),
      changes_(changesSubject_.asObservable().observeOn(rx::Schedulers::serial("queue.changes", dispatch::Qos::UserInteractive))),
      desktops_(desktopsSubject_.asObservable().observeOn(rx::Schedulers::serial("queue.desktop", dispatch::Qos::UserInteractive))),
      // Every subject is made here, before any thread can reach it.
      playerStatusSubject_(settingKeeper_->playerStatus()), rotateIntervalSubject_(settingKeeper_->rotateInterval()),
      playerModeSubject_(settingKeeper_->playerMode()), rotateModeSubject_(settingKeeper_->rotateMode()),
      uniform_([](std::uint32_t bound) {
          // One engine per thread, so draws need no lock. `bound` is exclusive and must be at
          // least 1: a bound of 5 gives 0 to 4, while 0 - 1 would wrap to the largest 32-bit
          // number.
          thread_local std::mt19937 engine{std::random_device{}()};
          return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine);
      })
{
}

QueueWorker::~QueueWorker()
{
    // The lock keeps the disposal from overlapping other code that changes loads_ under
    // loadsMutex_.
    const std::lock_guard lock(loadsMutex_);
    loads_.dispose();
}

void QueueWorker::start()
{
    // The same input as waking from sleep, so a start and a wake share one path.
    send(MachineInput::restore());
}

void QueueWorker::stop()
{
    // Handled as a sleep, so stopping takes the same way through the machine as the computer going
    // to sleep.
    send(MachineInput::sleep());
}

void QueueWorker::send(MachineInput input) const
{
    inputsSubject_.onNext(std::move(input));
}

void QueueWorker::setShuffleEngine(std::function<std::uint32_t(std::uint32_t)> uniform)
{
    // The replacement must keep the default's contract, a number from 0 up to but not including
    // the bound. No lock guards the swap, so it belongs before any job that draws.
    uniform_ = std::move(uniform);
}

void QueueWorker::setupBindings()
{
    // The subscriptions live in the worker's own disposeBag_; a strong reference inside them would
    // form a cycle and the worker would never be destroyed.
    const std::weak_ptr<QueueWorker> weak = weak_from_this();
    // The machine is made and its replies are observed before any source is bound, because the
    // reachability source emits as soon as it is subscribed and that input would otherwise find
    // nobody listening.
    automaton_ = std::make_unique<Machine>(MachineState::initial(), inputsSubject_.asObservable(), mappings());
    automaton_->replies()
        .subscribe([weak](const Machine::ReplyType& reply) {
            if (const auto self = weak.lock())
                self->handleChangeReply(reply);
        })
        .disposed(disposeBag_);
    // Each element goes into the machine on the thread it arrived on.
    const auto bind = [this, inputs = inputsSubject_.asObserver()](const rx::Observable<MachineInput>& source) {
        source.subscribe([inputs](const MachineInput& input) { inputs.onNext(input); }).disposed(disposeBag_);
    };
    bind(sleepMonitor_->isSleep().map([](bool asleep) { return asleep ? MachineInput::sleep() : MachineInput::restore(); }));
    bind(screenMonitor_->screensChanges().map(
        [](const QList<desktop::Screen>&) { return MachineInput::refresh(command::UpdateScreens{}); }));
    // flatMapLatest drops the previous timer whenever a new fire time arrives, so one rotation at
    // most is scheduled. An empty value maps to an empty stream, which cancels the timer without
    // starting another.
    bind(fireTimeSubject_.asObservable().distinctUntilChanged().flatMapLatest([weak](const std::optional<double>& seconds) {
        const auto self = weak.lock();
        return self ? self->handleChangeFireTime(seconds) : rx::Observable<MachineInput>::empty();
    }));
    bind(loadsSubject_.asObservable().map(
        [](const Result<LoadedPicture>& result) { return MachineInput::refresh(command::FinishDownload{result}); }));
    // Only a turn to reachable passes, the state at the start included: reachable at first, then
    // reports of true, false, true send two commands, one at once and one when the connection
    // returns.
    bind(reachability_->changes()
             .startWith(reachability_->isReachable())
             .distinctUntilChanged()
             .filter([](bool reachable) { return reachable; })
             .map([](bool) { return MachineInput::refresh(command::UpdateInternetStatus{}); }));
}

QueueWorker::Machine::EffectMapping QueueWorker::mappings()
{
    const std::weak_ptr<QueueWorker> weak = weak_from_this();
    // The rules are owned by the machine and the machine by the worker, so both handlers hold it
    // weakly and yield an empty stream once it is gone.
    return queueWorkerRules(
        [weak](const MachineInput& input) {
            const auto self = weak.lock();
            return self && input.command() ? self->refreshingHandler(*input.command()) : rx::Observable<MachineInput>::empty();
        },
        rx::Observable<MachineInput>::deferred([weak] {
            // Deferred, so restoringHandler() is called anew at each restore and not once while
            // the rules are being built.
            const auto self = weak.lock();
            return self ? self->restoringHandler() : rx::Observable<MachineInput>::empty();
        }));
}

rx::Observable<MachineInput> QueueWorker::refreshingHandler(const Command& command)
{
    return transition(bodyOf(command), &command);
}

QueueWorker::Body QueueWorker::bodyOf(const Command& command)
{
    // Each closure copies its payload, since it runs later in a storage job, when the command it
    // came from may be gone. The last branch takes whatever the others do not match: a command
    // type added without a branch of its own would be handled as a screen update.
    return std::visit(
        [](const auto& payload) -> Body {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, command::Set>)
                return [payload](QueueWorker& self) { self.handleSetWallpaper(payload); };
            else if constexpr (std::is_same_v<T, command::AppendPlural>)
                return [payload](QueueWorker& self) { self.handleAppendLiked(payload); };
            else if constexpr (std::is_same_v<T, command::RemovePlural>)
                return [payload](QueueWorker& self) { self.handleRemoveLiked(payload); };
            else if constexpr (std::is_same_v<T, command::AppendSingle>)
                return [payload](QueueWorker& self) { self.handleAppendImgId(payload); };
            else if constexpr (std::is_same_v<T, command::RemoveSingle>)
                return [payload](QueueWorker& self) { self.handleRemoveImgId(payload); };
            else if constexpr (std::is_same_v<T, command::UpdateRotateMode>)
                return [payload](QueueWorker& self) { self.handleUpdateRotateMode(payload.mode); };
            else if constexpr (std::is_same_v<T, command::UpdatePlayerMode>)
                return [payload](QueueWorker& self) { self.handleUpdatePlayerMode(payload.mode); };
            else if constexpr (std::is_same_v<T, command::UpdateRotateInterval>)
                return [payload](QueueWorker& self) { self.handleUpdateRotateInterval(payload.seconds); };
            else if constexpr (std::is_same_v<T, command::FinishDownload>)
                return [payload](QueueWorker& self) { self.handleFinishDownload(payload.result); };
            else if constexpr (std::is_same_v<T, command::TogglePlayerStatus>)
                return [payload](QueueWorker& self) { self.handleTogglePlayerStatus(payload.meta); };
            else if constexpr (std::is_same_v<T, command::NextSetOfImages>)
                return [payload](QueueWorker& self) { self.handleNextSetOfImages(payload.meta); };
            else if constexpr (std::is_same_v<T, command::UpdateInternetStatus>)
                return [](QueueWorker& self) { self.handleUpdateInternetStatus(); };
            else
                return [](QueueWorker& self) { self.handleUpdateScreens(); };
        },
        command);
}

rx::Observable<MachineInput> QueueWorker::restoringHandler()
{
    return transition([](QueueWorker& self) {
        // The kept changes come first and in the same job, so restore() already works with the
        // Roll and the settings as the user last asked for them.
        self.makeKeptChanges();
        self.restore();
    });
}

// Wraps `body` in a stream that does nothing until it is subscribed; each subscription then runs
// the body as one storage job. Inputs for the machine come out through finishJob(), followed by
// completion, whether the job succeeded or failed.
rx::Observable<MachineInput> QueueWorker::transition(Body body, const Command* command)
{
    const std::weak_ptr<QueueWorker> weak = weak_from_this();
    std::optional<Command> kept;
    // Copied here because `command` is a bare pointer that need not outlive this call, while the
    // subscription comes later. A restore passes none.
    if (command && PendingChanges::keeps(*command))
        kept = *command;
    return rx::Observable<MachineInput>::create([weak, body = std::move(body), kept](rx::AnyObserver<MachineInput> observer) {
        const auto self = weak.lock();
        if (!self) {
            observer.onCompleted();
            return rx::Disposable();
        }
        std::vector<std::uint64_t> numbers;
        if (kept) {
            // Recorded before the job is handed to the storage, so a quit while the job still
            // waits for its turn finds the change in the file.
            numbers.push_back(self->pending_->add(*kept));
            self->pendingSubject_.onNext(self->pending_->all());
        }
        const rx::CompositeDisposable subscription;
        // Remembers which run the job belongs to. handleChangeReply() raises epoch_ when the
        // machine falls back to its initial state, and finishJob() then drops the effects of jobs
        // subscribed earlier.
        const std::uint64_t epoch = [&] {
            const std::lock_guard lock(self->runMutex_);
            return self->epoch_;
        }();
        const auto job = self->storage_->performReportingEnd<rx::Unit>(
            [weak, subscription, body](const rx::Unit&) {
                // Checked when the job gets its turn, so one cancelled while waiting never touches
                // the store. A disposal after this point no longer stops the body.
                if (subscription.isDisposed())
                    throw QueueWorkerError(QueueWorkerError::Case::subscriptionDisposed);
                const auto worker = weak.lock();
                if (!worker)
                    throw QueueWorkerError(QueueWorkerError::Case::deallocated);
                // The handlers write into job_, so it has to exist before the body runs; a fresh
                // one carries no settings or effects over from an earlier job.
                worker->job_ = std::make_unique<Job>();
                body(*worker);
                // Asked inside the job, while its changes are still uncommitted;
                // reportStoreFailure() needs it later to tell a real write from a job that changed
                // nothing.
                worker->job_->wrote = worker->storage_->hasChanges();
            },
            [weak, observer, epoch, numbers](std::exception_ptr failure) {
                if (const auto worker = weak.lock()) {
                    auto made = numbers;
                    // There is no job when the body was never reached. Otherwise a restoring job
                    // adds the numbers of the kept changes it worked through.
                    if (worker->job_)
                        made.insert(made.end(), worker->job_->madeKept.begin(), worker->job_->madeKept.end());
                    worker->settlePending(made, failure);
                    // Moving job_ out leaves it null, so settings read between jobs come from the
                    // keeper again. The numbers had to be gathered above, before this move.
                    worker->finishJob(std::move(worker->job_), std::move(failure), epoch, observer);
                } else {
                    observer.onCompleted();
                }
            },
            WriteKind::usersOwn);
        // The job runs once for each element it receives; this single one sets it going.
        job.onNext(rx::Unit{});
        return subscription.asDisposable();
    });
}

// A change leaves the kept ones once made or refused; one the application's end stopped, or
// whose player went first, stays for the next start.
void QueueWorker::settlePending(const std::vector<std::uint64_t>& numbers, const std::exception_ptr& failure)
{
    // Commands that are not kept, such as a finished download, have no number and nothing to
    // settle.
    if (numbers.empty())
        return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StoreClosedError&) {
            // The exchange lets only the first change stopped by the closing store print the line,
            // however many follow. Returning here skips settle(), which is what leaves the change
            // in the file.
            if (!keptSaid_.exchange(true))
                console(QStringLiteral("Changes not made before the end are kept in %1 and made at the next start")
                            .arg(pending_->path()));
            return;
        } catch (const QueueWorkerError& error) {
            // In these two cases the body never ran, so the change is still to be made. Any other
            // QueueWorkerError is the command's own refusal: it falls through and is settled
            // without a notification.
            if (error.value() == QueueWorkerError::Case::subscriptionDisposed || error.value() == QueueWorkerError::Case::deallocated)
                return;
        } catch (...) {
            // The store itself failed. The window is told, and the change is then settled below
            // like a refused one, so it is not tried again at the next start.
            NotificationCenter::defaultCenter().post(changeNotMadeNotification, nullptr,
                                                     {{QStringLiteral("words"), describe(failure)}});
        }
    }
    pending_->settle(numbers);
    pendingSubject_.onNext(pending_->all());
}

// Runs inside the restoring job, so all kept changes share its transaction. An error other than a
// QueueWorkerError leaves the loop and fails the whole job.
void QueueWorker::makeKeptChanges()
{
    for (const auto& [number, command] : pending_->kept()) {
        try {
            bodyOf(command)(*this);
        } catch (const QueueWorkerError&) {
            // Refused now as it would have been then: a picture gone from the catalogue, say.
        }
        // Noted after a refusal too, or the same change would be refused again at every start. The
        // number is only collected here; settlePending() removes it from the file once the job has
        // ended.
        job_->madeKept.push_back(number);
    }
}

void QueueWorker::finishJob(std::unique_ptr<Job> job, std::exception_ptr failure, std::uint64_t epoch,
                            const rx::AnyObserver<MachineInput>& observer)
{
    reportStoreFailure(failure, job && job->wrote);
    {
        // Held through the check and the effects, so the machine's fall to its initial state,
        // which raises epoch_ under the same lock, cannot slip in between and have its frozen
        // status overwritten by an older job.
        const std::lock_guard lock(runMutex_);
        if (epoch == epoch_) {
            if (job) {
                // Effects run in the order the body queued them. After a failure only those marked
                // evenOnRollback run, as the others would announce changes the store has undone.
                for (const auto& effect : job->effects)
                    if (!failure || effect.lasting == Lasting::evenOnRollback)
                        effect.run(observer);
            }
            // Sent after a failure as well, so the machine is told the job is over either way.
            observer.onNext(MachineInput::apply());
        }
    }
    // Outside the epoch check: a job from an earlier run emits nothing, yet its stream still has
    // to end.
    observer.onCompleted();
}

// A store that cannot be written, a full disk mostly, stops every rotation until it can: said
// once, and again only after the store has taken a write since. A job that wrote nothing
// commits even on a full disk, and a command's own refusal is no failure of the store.
void QueueWorker::reportStoreFailure(const std::exception_ptr& failure, bool wrote)
{
    if (!failure) {
        if (wrote)
            storeFailureSaid_.recover();
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const QueueWorkerError&) {
        return;
    } catch (const StoreClosedError&) {
        return;
    } catch (...) {
    }
    storeFailureSaid_.fail(QStringLiteral("The player cannot save its changes, the pictures stay as they are until it can: ") +
                           describe(failure));
}

// Turns the machine's new state into timer and status changes: preparing clears the timer, initial
// freezes the countdown, working arms the timer if the player is playing.
void QueueWorker::handleChangeReply(const Machine::ReplyType& reply)
{
    if (!reply.toState())
        return;
    const Date now = now_();
    switch (reply.toState()->value()) {
    case MachineState::Case::preparing:
        // Stops the timer while a job is being prepared, and also separates equal fire times: with
        // 60 seconds before and after a job, distinctUntilChanged() would swallow the second 60
        // and no new timer would start.
        fireTimeSubject_.onNext(std::nullopt);
        break;
    case MachineState::Case::initial: {
        const std::lock_guard lock(runMutex_);
        // From here on, jobs subscribed earlier no longer match and their effects are dropped.
        ++epoch_;
        const PlayerStatus status = settingKeeper_->playerStatus();
        std::optional<PlayerStatus> frozen;
        if (const auto* playing = status.as<PlayerStatus::Playing>()) {
            fireTimeSubject_.onNext(std::nullopt);
            // Keeps the time left and not the date, because the clock runs on during sleep: with
            // 40 seconds to go it stores 40, and restore() later sets the fire date 40 seconds
            // after waking. A status already suspended is left alone, so a second fall to this
            // state does not alter it.
            frozen = PlayerStatus::suspended(PlayerStatus::State::wasPlaying, playing->fireDate.timeIntervalSince(now));
        } else if (const auto* paused = status.as<PlayerStatus::Paused>()) {
            frozen = PlayerStatus::suspended(PlayerStatus::State::wasPaused, paused->remaining);
        }
        if (frozen) {
            // Written straight to the keeper, not queued in job_: the frozen status has to stand
            // now, without waiting for any job to end.
            settingKeeper_->setPlayerStatus(*frozen);
            playerStatusSubject_.onNext(*frozen);
        }
        break;
    }
    case MachineState::Case::working: {
        // Kept, as `playing` points into it.
        const PlayerStatus status = settingKeeper_->playerStatus();
        if (const auto* playing = status.as<PlayerStatus::Playing>())
            // An overdue rotation runs at once rather than an interval late.
            fireTimeSubject_.onNext(std::max(0.0, playing->fireDate.timeIntervalSince(now)));
        break;
    }
    }
}

rx::Observable<MachineInput> QueueWorker::handleChangeFireTime(std::optional<double> seconds) const
{
    if (!seconds)
        return rx::Observable<MachineInput>::empty();
    const auto delay = std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(*seconds));
    // The timer sends the same command as the user's next(); only the meta marks the rotation as
    // automatic.
    return rx::Observable<std::int64_t>::timer(delay, timerScheduler_).map([](std::int64_t) {
        return MachineInput::refresh(command::NextSetOfImages{TrackerService::Source(TrackerService::Source::auto_).meta()});
    });
}

void QueueWorker::restore()
{
    // Read once, so every date worked out below counts from the same moment.
    const Date now = now_();
    const PlayerStatus status = playerStatusSetting();
    std::optional<PlayerStatus> next;
    if (const auto* suspended = status.as<PlayerStatus::Suspended>()) {
        if (suspended->state == PlayerStatus::State::wasPaused)
            next = PlayerStatus::paused(suspended->remaining);
        else if (suspended->state == PlayerStatus::State::wasPlaying)
            next = PlayerStatus::playing(now.addingSeconds(suspended->remaining));
    } else if (status.as<PlayerStatus::Playing>()) {
        // A status still playing was never frozen, so its old fire date is ignored and a full
        // interval starts now: with 1800 seconds set, the next change comes 1800 seconds after
        // this restore.
        next = PlayerStatus::playing(now.addingSeconds(rotateIntervalSetting()));
    }
    // The thawed status stands even if the rest fails: a suspended one would leave no timer.
    if (next)
        writePlayerStatus(*next, Lasting::evenOnRollback);
    // Without a screen the consistency run would fail; the screens' return runs it instead.
    // A picture file lost or cut short while the program was away is fetched again, not shown broken.
    forgetBrokenOriginals();
    if (!screens().isEmpty() && achieveConsistency())
        return;
    updateChanges();
    // The desktop picture does not outlive the X session: publish it again. Where it is still
    // shown, the desktop service finds the same picture and does nothing.
    updateDesktop();
    // A picture refused while asleep would otherwise wait for the next rotation.
    const auto current = sortedSlots();
    if (std::any_of(current.begin(), current.end(), [](const Slot& slot) { return !slot.original(); }))
        loadIfNeed();
}

// Settings and effects of the running job.

RotateMode QueueWorker::rotateModeSetting() const
{
    // A setting written earlier in the same job lives only in job_ until the job ends, so it takes
    // precedence over the keeper. The other setting readers below follow the same rule.
    return job_ && job_->rotateMode ? *job_->rotateMode : settingKeeper_->rotateMode();
}

double QueueWorker::rotateIntervalSetting() const
{
    // Zero or less counts as the default interval, so a job that has just stored 0 goes on with
    // RotateInterval's default and not with a rotation that is due at once.
    if (job_ && job_->rotateInterval)
        return *job_->rotateInterval > 0 ? *job_->rotateInterval : RotateInterval::defaultValue().rawValue();
    return settingKeeper_->rotateInterval();
}

PlayerStatus QueueWorker::playerStatusSetting() const
{
    return job_ && job_->playerStatus ? *job_->playerStatus : settingKeeper_->playerStatus();
}

PlayerMode QueueWorker::playerModeSetting() const
{
    return job_ && job_->playerMode ? *job_->playerMode : settingKeeper_->playerMode();
}

void QueueWorker::writeRotateMode(const RotateMode& mode)
{
    job_->rotateMode = mode;
    // The effect may hold a bare `this`, because finishJob() runs it while the storage callback
    // keeps a strong reference to the worker. The keeper is written before the stream emits, so a
    // subscriber that reads the setting finds the new value.
    emitLater([this, mode] {
        settingKeeper_->setRotateMode(mode);
        rotateModeSubject_.onNext(mode);
    });
}

void QueueWorker::writeRotateInterval(double seconds)
{
    job_->rotateInterval = seconds;
    // A refused value is stored as given but read as the default: the stream shows what counts.
    const double inForce = rotateIntervalSetting();
    // `inForce` is worked out beforehand because job_ has been moved away by the time the effect
    // runs.
    emitLater([this, seconds, inForce] {
        settingKeeper_->setRotateInterval(seconds);
        rotateIntervalSubject_.onNext(inForce);
    });
}

// With Lasting::evenOnRollback the status is stored and shown even if the job fails; otherwise it
// is dropped along with the job's other effects.
void QueueWorker::writePlayerStatus(const PlayerStatus& status, Lasting lasting)
{
    job_->playerStatus = status;
    emitLater(
        [this, status] {
            settingKeeper_->setPlayerStatus(status);
            playerStatusSubject_.onNext(status);
        },
        lasting);
}

void QueueWorker::writePlayerMode(const PlayerMode& mode)
{
    job_->playerMode = mode;
    emitLater([this, mode] {
        settingKeeper_->setPlayerMode(mode);
        playerModeSubject_.onNext(mode);
    });
}

void QueueWorker::emitLater(std::function<void()> emission, Lasting lasting)
{
    job_->effects.push_back({[emission = std::move(emission)](const rx::AnyObserver<MachineInput>&) { emission(); }, lasting});
}

void QueueWorker::emitInput(MachineInput input)
{
    // finishJob() sends apply after all the effects, so an input queued here reaches the machine
    // ahead of it.
    job_->effects.push_back({[input = std::move(input)](const rx::AnyObserver<MachineInput>& observer) { observer.onNext(input); }});
}

void QueueWorker::track(const TrackerService::Event& event) const
{
    // Sent at once and not queued as an effect, so an event stays sent even if the job is rolled
    // back afterwards.
    tracker_->send(event);
}

QList<ScreenSnapshot> QueueWorker::screens() const
{
    // Asks the monitor anew on each call; code that needs one consistent set of screens should
    // keep the result.
    return screenMonitor_->snapshot();
}

std::vector<Slot> QueueWorker::sortedSlots() const
{
    return storage_->select<Slot>(AnyQuery(SlotQuery::sorted()));
}

std::vector<Wallpaper> QueueWorker::playingImages() const
{
    return storage_->select<Wallpaper>(AnyQuery(WallpaperQuery::playing()));
}

std::vector<Wallpaper> QueueWorker::waitingImages() const
{
    return storage_->select<Wallpaper>(AnyQuery(WallpaperQuery::waiting()));
}

// The public streams and observers.

rx::Observable<PlayerStatus> QueueWorker::playerStatus() const
{
    return playerStatusSubject_.asObservable().distinctUntilChanged();
}

rx::Observable<double> QueueWorker::totalDuration() const
{
    return totalDurationSubject_.asObservable().distinctUntilChanged();
}

// `input` is called at every push, so each one gets a MachineInput of its own. The worker is held
// weakly: an observer kept by a window does not keep the player alive, and its pushes do nothing
// once the player is gone.
rx::AnyObserver<rx::Unit> QueueWorker::sender(std::function<MachineInput()> input) const
{
    return rx::AnyObserver<rx::Unit>([weak = std::weak_ptr<const QueueWorker>(weak_from_this()), input = std::move(input)](const rx::Unit&) {
        if (const auto self = weak.lock())
            self->send(input());
    });
}

rx::ControlProperty<double> QueueWorker::interval() const
{
    return rx::ControlProperty<double>(
        rotateIntervalSubject_.asObservable().distinctUntilChanged(),
        rx::AnyObserver<double>([weak = std::weak_ptr<const QueueWorker>(weak_from_this())](const double& seconds) {
            // A NaN or an infinity would reach the date arithmetic of every later rotation.
            if (!std::isfinite(seconds)) {
                console(QStringLiteral("Refused rotate interval ") + QString::number(seconds));
                return;
            }
            // Zero and negative numbers do pass: they are stored as given, and
            // rotateIntervalSetting() reads them as the default.
            if (const auto self = weak.lock())
                self->send(MachineInput::refresh(command::UpdateRotateInterval{seconds}));
        }));
}

rx::ControlProperty<PlayerMode> QueueWorker::playerMode() const
{
    return rx::ControlProperty<PlayerMode>(
        playerModeSubject_.asObservable().distinctUntilChanged(),
        rx::AnyObserver<PlayerMode>([weak = std::weak_ptr<const QueueWorker>(weak_from_this())](const PlayerMode& mode) {
            // The push does not touch playerModeSubject_; the new mode appears there through
            // writePlayerMode() once its job has ended without failure.
            if (const auto self = weak.lock())
                self->send(MachineInput::refresh(command::UpdatePlayerMode{mode}));
        }));
}

rx::ControlProperty<RotateMode> QueueWorker::rotateMode() const
{
    return rx::ControlProperty<RotateMode>(
        rotateModeSubject_.asObservable().distinctUntilChanged(),
        rx::AnyObserver<RotateMode>([weak = std::weak_ptr<const QueueWorker>(weak_from_this())](const RotateMode& mode) {
            if (const auto self = weak.lock())
                self->send(MachineInput::refresh(command::UpdateRotateMode{mode}));
        }));
}

rx::AnyObserver<rx::Unit> QueueWorker::next(const QVariantMap& meta) const
{
    return sender([meta] { return MachineInput::refresh(command::NextSetOfImages{meta}); });
}

rx::AnyObserver<rx::Unit> QueueWorker::toggle(const QVariantMap& meta) const
{
    return sender([meta] { return MachineInput::refresh(command::TogglePlayerStatus{meta}); });
}

rx::AnyObserver<QString> QueueWorker::set(const QString& clnId, const QString& imgId, const QVariantMap& meta) const
{
    return rx::AnyObserver<QString>(
        [weak = std::weak_ptr<const QueueWorker>(weak_from_this()), clnId, imgId, meta](const QString& dspId) {
            // The pushed element is the screen key, so one observer serves several screens, with
            // one command for each push.
            if (const auto self = weak.lock())
                self->send(MachineInput::refresh(command::Set{dspId, clnId, imgId, meta}));
        });
}

rx::AnyObserver<rx::Unit> QueueWorker::appendLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const
{
    return sender([clnId, liked, meta] { return MachineInput::refresh(command::AppendPlural{clnId, liked, meta}); });
}

rx::AnyObserver<rx::Unit> QueueWorker::removeLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const
{
    return sender([clnId, liked, meta] { return MachineInput::refresh(command::RemovePlural{clnId, liked, meta}); });
}

rx::AnyObserver<rx::Unit> QueueWorker::appendImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const
{
    // Nothing is checked on the pushing thread: the ids travel as given, and a refusal can only
    // come later, from the job that handles the command.
    return sender([clnId, imgId, meta] { return MachineInput::refresh(command::AppendSingle{clnId, imgId, meta}); });
}

rx::AnyObserver<rx::Unit> QueueWorker::removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const
{
    return sender([clnId, imgId, meta] { return MachineInput::refresh(command::RemoveSingle{clnId, imgId, meta}); });
}

} // namespace velora
