/*
 * Supplies what the explore tests build on: fake collaborators gathered into one ExploreServices,
 * and short builders for catalogue models. A test calls startFrameworks before it loads a view,
 * creates ExploreFakes, passes services() to a model and later reads what the fakes recorded.
 * Scheduled work waits until the test advances the scheduler held by ExploreFakes.
 */
#pragma once

#include "Compendo/StartCompendo.h"
#include "Fotrel/Fotrel.h"
#include "Preferences/UserDefaults.h"
#include "Rate/UI/RaterProtocol.h"
#include "Rivulo/StartRivulo.h"
#include "UI/CommonViewNibs.h"
#include "UI/Appearance.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/explore/ExploreServices.h"
#include "support/FakeQueueService.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"

#include <QColor>
#include <memory>

namespace velora::test {

// The cells and views the screens load by name, registered once.
inline void startFrameworks()
{
    // A function-local static runs the lambda on the first call alone. Since the function is
    // inline, that static is shared by every source file including this header, so each test can
    // call it freely.
    static const bool started = [] {
        startRivulo();
        startCompendo();
        registerCommonViewNibs();
        return true;
    }();
    (void)started;
}

// A manager whose every load the test answers by hand.
class HeldFotrel final : public Fotrel {
public:
    rx::Observable<QImage> run(const ImageRequestPtr&) const override
    {
        // The stored copy and the returned observable stand for one subject, so onNext on loads[0]
        // answers the first request. Until then the caller has no picture.
        rx::PublishSubject<QImage> load;
        loads.push_back(load);
        return load.asObservable();
    }
    // In call order; mutable because run is const.
    mutable std::vector<rx::PublishSubject<QImage>> loads;
};

class CountingRater final : public RaterProtocol {
public:
    bool canBeRated() const override { return false; }
    void rateOnMAS() override {}
    void promptIfAllCriteriaMet() override { ++prompts; }
    int prompts = 0;
};

// The catalogue screens' collaborators as fakes, on one virtual clock.
struct ExploreFakes {
    explicit ExploreFakes(bool reachable = true) : reachability(std::make_shared<FakeReachability>(reachable)) {}

    ExploreServices services() const
    {
        return ExploreServices{repository, reachability, router, fotrel, appearance, queue, tracker, preferences, rater};
    }

    // Declaration order matters here: the scheduler and its scope come first so that the members
    // below are built under the virtual clock, and dirs must precede preferences, which takes its
    // file path from it.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    TemporaryXdgDirs dirs;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    std::shared_ptr<FakeReachability> reachability;
    std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>();
    std::shared_ptr<FakeQueueService> queue = std::make_shared<FakeQueueService>();
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<CountingRater> rater = std::make_shared<CountingRater>();
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    // None: the screens load no pictures.
    std::shared_ptr<const Fotrel> fotrel;
};

// Carries a palette but no image addresses, so it has colours and nothing to load.
inline Image picture(const QString& id, std::optional<QString> slug = std::nullopt)
{
    return Image(id, {}, Image::Palette{QStringLiteral("#204060"), QStringLiteral("#c0d0e0")}, std::move(slug));
}

inline PreviewSegment segment(const QString& id, SegmentType type = SegmentType::collection,
                              std::optional<QString> slug = std::nullopt, const QString& title = {})
{
    // An empty title falls back to the id, so tests can look for the id on screen.
    return PreviewSegment(id, title.isEmpty() ? id : title, std::move(slug), type);
}

inline Section section(const QString& id, Section::Style style, std::vector<PreviewSegment> segments,
                       std::optional<QString> title = QStringLiteral("Title"), std::optional<QString> subtitle = std::nullopt)
{
    return Section(id, style, std::move(title), std::move(subtitle), std::nullopt, std::nullopt, std::move(segments));
}

inline Collection collection(const QString& id, int images, std::optional<QString> slug = std::nullopt)
{
    // For id "x" and a count of 2 the images are "x-img0" and "x-img1"; a count of 0 leaves the
    // list empty.
    std::vector<Image> all;
    for (int i = 0; i < images; ++i)
        all.push_back(picture(QStringLiteral("%1-img%2").arg(id).arg(i)));
    return Collection(PreviewSegment(id, id, std::move(slug), SegmentType::collection), std::move(all));
}

} // namespace velora::test
