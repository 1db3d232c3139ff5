/*
 * Holds the common ground of the library tests: a bundle of fake services on a test scheduler, a
 * builder for collections and a recorder for streams. A test hands services() to a view model,
 * then drives and inspects the same fakes through the fixture's fields. Time stands still until
 * the test advances the scheduler.
 */
#pragma once

#include "Analytics/TrackerService.h"
#include "Model/Collection.h"
#include "Preferences/UserDefaults.h"
#include "UI/Appearance.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "rx/TestScheduler.h"
#include "screens/library/ScreenServices.h"
#include "support/FakeQueueService.h"
#include "support/FakeRater.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <QTemporaryDir>
#include <vector>

namespace velora::test {

// The screens' collaborators as fakes, on virtual time.
struct LibraryFixture {
    ScreenServices services() const
    {
        // Filled by position, so the order must follow the fields of ScreenServices. The two null
        // entries are services that the fakes do not cover.
        return {repository, tracker, reachability, preferences, nullptr, router, queue, rater, appearance, nullptr};
    }

    // The like events sent, as (collection, image, value).
    std::vector<std::tuple<QString, std::optional<QString>, bool>> likes() const
    {
        std::vector<std::tuple<QString, std::optional<QString>, bool>> result;
        // Events of other kinds are skipped; the likes keep the order in which they were sent.
        for (const auto& event : tracker->events())
            if (const auto* like = std::get_if<TrackerService::Like>(&event))
                result.emplace_back(like->clnId, like->imgId, like->value);
        return result;
    }

    // Order matters from here on: the scope needs the scheduler, and the folder must exist before
    // the preferences that store their file in it and outlive them.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))), std::make_shared<MemorySecretStore>());
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>();
    std::shared_ptr<FakeQueueService> queue = std::make_shared<FakeQueueService>();
    std::shared_ptr<FakeRater> rater = std::make_shared<FakeRater>();
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
};

// Collection `id` titled after it, with images `liked` (true, false or absent) named i0, i1, ...
inline Collection makeCollection(const QString& id, std::vector<std::optional<bool>> liked = {},
                                 std::optional<QString> slug = std::nullopt)
{
    // One image per entry: {true, std::nullopt} gives i0 liked and i1 with no like value, and an
    // empty list gives a collection without images.
    std::vector<Image> images;
    for (std::size_t i = 0; i < liked.size(); ++i)
        images.push_back(Image(QStringLiteral("i%1").arg(i), {}, {}, std::nullopt, std::nullopt, std::nullopt, {},
                               liked[i]));
    return Collection(PreviewSegment(id, QStringLiteral("Title ") + id, std::move(slug), SegmentType::collection),
                      std::move(images));
}

// The subscription holds this object's address and lives in the bag, not here. So a Recorder must
// not be copied or moved, and the stream must not emit after the Recorder is gone while the bag
// remains.
template<class T>
struct Recorder {
    Recorder(const rx::Observable<T>& stream, rx::DisposeBag& bag)
    {
        stream.subscribe([this](const T& value) { values.push_back(value); }).disposed(bag);
    }
    std::vector<T> values;
};

} // namespace velora::test
