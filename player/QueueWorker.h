#pragma once

#include "Analytics/TrackerServiceProtocol.h"
#include "Cachory/CachoryProtocol.h"
#include "Model/Wallpaper.h"
#include "Preferences/SettingKeeperProtocol.h"
#include "Worker/WorkerProtocol.h"
#include "data/Storage/StorageServiceProtocol.h"
#include "foundation/ConsoleLatch.h"
#include "foundation/Reachability.h"
#include "player/Automaton.h"
#include "player/MachineInput.h"
#include "player/MachineState.h"
#include "player/PendingChanges.h"
#include "player/PictureLoaderProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "player/ScreenMonitorProtocol.h"
#include "player/SleepMonitorProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/CompositeDisposable.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace velora {

// The wallpaper player. It keeps the Roll and one slot per screen in the store, rotates the
// pictures on a timer, follows sleep, screens and the network, and publishes what each screen
// shows. Every request becomes a command of one state machine; the machine accepts commands
// only while the player runs, and runs each as one storage write job.
//
// A job's settings writes and emissions are collected while it runs (its own reads see them)
// and take effect, in order, only once its transaction has committed; a job that rolls back
// leaves nothing behind but the analytics events it sent and the timing of a wake or a
// rotation, so that the player keeps its timer. Either way the job answers `apply`, unless a
// sleep came in between: that answer belongs to a machine run that has ended.
//
// Every job is the user's own work: held up by another program's lock on the store, it waits as
// long as it takes, and the jobs after it wait behind it, in order. A user's change is kept in
// PendingChanges from the moment it is taken until its job ends, and the window sees it as
// asked meanwhile; one that the application's end stopped is made by the next start's restore,
// before the Roll is read.
class QueueWorker final : public WorkerProtocol,
                          public QueuePlayerProtocol,
                          public QueueServiceProtocol,
                          public std::enable_shared_from_this<QueueWorker> {
public:
    using Machine = Automaton<MachineState, MachineInput>;

    // `timerScheduler` is where the rotation timer counts, the main thread when not given;
    // `clock` gives the time that fire dates and time left are reckoned in, the wall clock when
    // not given. The Roll's order dates always come from the wall clock.
    static std::shared_ptr<QueueWorker> create(std::shared_ptr<StorageServiceProtocol> storage,
                                               std::shared_ptr<SleepMonitorProtocol> sleepMonitor,
                                               std::shared_ptr<ScreenMonitorProtocol> screenMonitor,
                                               std::shared_ptr<SettingKeeperProtocol> settingKeeper,
                                               std::shared_ptr<PictureLoaderProtocol> pictureLoader,
                                               std::shared_ptr<TrackerServiceProtocol> tracker,
                                               std::shared_ptr<CachoryProtocol> cachory,
                                               std::shared_ptr<Reachability> reachability,
                                               rx::SchedulerPtr timerScheduler = nullptr,
                                               std::function<Date()> clock = {});
    ~QueueWorker() override;
    QueueWorker(const QueueWorker&) = delete;
    QueueWorker& operator=(const QueueWorker&) = delete;

    // WorkerProtocol. The flag stays false: nothing reads it.
    bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;

    // QueuePlayerProtocol.
    rx::Observable<RollChanges> changes() const override { return changes_; }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return desktops_; }
    rx::Observable<PlayerStatus> playerStatus() const override;
    rx::Observable<double> totalDuration() const override;
    rx::Observable<rx::Unit> wallpaperSet() const override { return wallpaperSetSubject_.asObservable(); }
    rx::ControlProperty<double> interval() const override;
    rx::ControlProperty<PlayerMode> playerMode() const override;
    rx::ControlProperty<RotateMode> rotateMode() const override;
    rx::Observable<PaperState> paperState(const QString& clnId, const QString& imgId) const override;
    rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const override;
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const override;

    // QueueServiceProtocol.
    rx::AnyObserver<QString> set(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override;
    rx::Observable<Existence> status(const QString& clnId, std::optional<bool> liked) const override;
    rx::AnyObserver<rx::Unit> appendLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const override;
    rx::AnyObserver<rx::Unit> removeLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const override;
    rx::Observable<bool> exists(const QString& clnId, const QString& imgId) const override;
    rx::AnyObserver<rx::Unit> appendImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override;
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override;

    // The machine's state now, for diagnostics.
    MachineState machineState() const { return automaton_->state(); }
    // Replaces the random source of the shuffle.
    void setShuffleEngine(std::function<std::uint32_t(std::uint32_t bound)> uniform);

    // Automatic download retries of one load round.
    static constexpr int retryBound = 3;

private:
    enum class Lasting { onCommit, evenOnRollback };
    struct Effect {
        std::function<void(const rx::AnyObserver<MachineInput>&)> run;
        Lasting lasting = Lasting::onCommit;
    };
    // What one write job leaves behind once it commits: settings writes, emissions and further
    // inputs, in the order the handler made them; those lasting even on rollback also if not.
    struct Job {
        // Whether it changed the store, so that its commit shows the store takes writes.
        bool wrote = false;
        std::optional<RotateMode> rotateMode;
        std::optional<double> rotateInterval;
        std::optional<PlayerStatus> playerStatus;
        std::optional<PlayerMode> playerMode;
        std::vector<Effect> effects;
        // Changes kept by an earlier run that this job made (or found refused).
        std::vector<std::uint64_t> madeKept;
    };
    using Body = std::function<void(QueueWorker&)>;

    QueueWorker(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<SleepMonitorProtocol> sleepMonitor,
                std::shared_ptr<ScreenMonitorProtocol> screenMonitor, std::shared_ptr<SettingKeeperProtocol> settingKeeper,
                std::shared_ptr<PictureLoaderProtocol> pictureLoader, std::shared_ptr<TrackerServiceProtocol> tracker,
                std::shared_ptr<CachoryProtocol> cachory, std::shared_ptr<Reachability> reachability,
                rx::SchedulerPtr timerScheduler, std::function<Date()> clock);

    // Machine.
    void setupBindings();
    Machine::EffectMapping mappings();
    rx::Observable<MachineInput> refreshingHandler(const Command& command);
    rx::Observable<MachineInput> restoringHandler();
    static Body bodyOf(const Command& command);
    // `command` is kept in PendingChanges while its job waits, when it is one to keep.
    rx::Observable<MachineInput> transition(Body body, const Command* command = nullptr);
    void settlePending(const std::vector<std::uint64_t>& numbers, const std::exception_ptr& failure);
    // Inside the restore: the changes an earlier run kept and could not make.
    void makeKeptChanges();
    void finishJob(std::unique_ptr<Job> job, std::exception_ptr failure, std::uint64_t epoch,
                   const rx::AnyObserver<MachineInput>& observer);
    void reportStoreFailure(const std::exception_ptr& failure, bool wrote);
    void handleChangeReply(const Machine::ReplyType& reply);
    rx::Observable<MachineInput> handleChangeFireTime(std::optional<double> seconds) const;
    void send(MachineInput input) const;
    rx::AnyObserver<rx::Unit> sender(std::function<MachineInput()> input) const;
    void restore();

    // Inside a job: settings as the job left them, and effects kept until it commits.
    RotateMode rotateModeSetting() const;
    double rotateIntervalSetting() const;
    PlayerStatus playerStatusSetting() const;
    PlayerMode playerModeSetting() const;
    void writeRotateMode(const RotateMode& mode);
    void writeRotateInterval(double seconds);
    void writePlayerStatus(const PlayerStatus& status, Lasting lasting = Lasting::onCommit);
    void writePlayerMode(const PlayerMode& mode);
    void emitLater(std::function<void()> emission, Lasting lasting = Lasting::onCommit);
    void emitInput(MachineInput input);
    void track(const TrackerService::Event& event) const;
    QList<ScreenSnapshot> screens() const;

    // Queries.
    std::vector<Slot> sortedSlots() const;
    std::vector<Wallpaper> playingImages() const;
    std::vector<Wallpaper> waitingImages() const;

    // Rotation.
    void handleNextSetOfImages(const QVariantMap& meta);
    void handleTogglePlayerStatus(const QVariantMap& meta);
    void handleUpdatePlayerMode(const PlayerMode& mode);
    void handleUpdateRotateMode(const RotateMode& mode);
    void handleUpdateRotateInterval(double seconds);
    void updateChanges();
    void updateDesktop();
    void calculateTotalDuration();
    struct ModeChange {
        RotateMode old;
        RotateMode current;
    };
    ModeChange updateRotateModeIfNeed(qsizetype dspCount, std::int64_t imgCount);
    void restartTiming();
    void shuffleIfNeed();
    void shuffle(std::vector<Wallpaper>& wallpapers);
    void release(const Wallpaper& wallpaper);

    // Roll editing.
    void handleSetWallpaper(const command::Set& command);
    void handleAppendLiked(const command::AppendPlural& command);
    void handleRemoveLiked(const command::RemovePlural& command);
    void handleAppendImgId(const command::AppendSingle& command);
    void handleRemoveImgId(const command::RemoveSingle& command);
    void startOrPrefetch(std::int64_t before, const std::vector<Image>& appended);

    // Screen consistency.
    bool achieveConsistency();
    void handleUpdateScreens();

    // Picture loading.
    void loadIfNeed(bool retry = false);
    // Forgets the stored picture of each slot whose file is gone or cut short, so that it loads again.
    void forgetBrokenOriginals();
    void handleFinishDownload(const Result<LoadedPicture>& result);
    void handleUpdateInternetStatus();
    void keepLoad(const rx::Observable<Result<LoadedPicture>>& load, bool reportResult);

    std::shared_ptr<TrackerServiceProtocol> tracker_;
    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<SleepMonitorProtocol> sleepMonitor_;
    std::shared_ptr<ScreenMonitorProtocol> screenMonitor_;
    std::shared_ptr<SettingKeeperProtocol> settingKeeper_;
    std::shared_ptr<PictureLoaderProtocol> pictureLoader_;
    std::shared_ptr<CachoryProtocol> cachory_;
    std::shared_ptr<Reachability> reachability_;
    std::shared_ptr<PendingChanges> pending_;
    // Every change not made yet, as the window shows it meanwhile.
    rx::BehaviorSubject<std::vector<PendingChanges::Entry>> pendingSubject_;
    rx::SchedulerPtr timerScheduler_;
    std::function<Date()> now_;

    rx::PublishSubject<Result<LoadedPicture>> loadsSubject_;
    std::unique_ptr<Machine> automaton_;
    bool isStarted_ = false;
    rx::PublishSubject<MachineInput> inputsSubject_;
    rx::PublishSubject<std::optional<double>> fireTimeSubject_;
    rx::PublishSubject<rx::Unit> wallpaperSetSubject_;
    rx::BehaviorSubject<RollChanges> changesSubject_{RollChanges{}};
    rx::Observable<RollChanges> changes_;
    rx::BehaviorSubject<QList<DesktopEntry>> desktopsSubject_{QList<DesktopEntry>{}};
    rx::Observable<QList<DesktopEntry>> desktops_;
    rx::BehaviorSubject<PlayerStatus> playerStatusSubject_;
    rx::BehaviorSubject<double> totalDurationSubject_{0.0};
    rx::BehaviorSubject<double> rotateIntervalSubject_;
    rx::BehaviorSubject<PlayerMode> playerModeSubject_;
    rx::BehaviorSubject<RotateMode> rotateModeSubject_;
    // Touched only by jobs, on the storage service's working queue.
    int downloadRetryCount_ = 0;
    // A failure of the store is said once, until a job that wrote commits.
    ConsoleLatch storeFailureSaid_;
    // That the end left changes to the next start, said once.
    std::atomic<bool> keptSaid_{false};
    std::unique_ptr<Job> job_;
    std::function<std::uint32_t(std::uint32_t)> uniform_;
    // A sleep ends a machine run: jobs of an earlier run answer nothing. Held while a job's
    // end takes effect and while a sleep freezes the status, so the two never interleave.
    std::mutex runMutex_;
    std::uint64_t epoch_ = 0;
    // Loads under way; each leaves once it ends, and all go when a new round cancels them.
    std::mutex loadsMutex_;
    rx::CompositeDisposable loads_;
    // Last, so that it is disposed first.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
