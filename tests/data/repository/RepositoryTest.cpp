/*
 * Checks which events the repository's streams deliver and when they send requests. A test seeds
 * the store, subscribes through an EventLog, sends refresh signals through `force` and compares
 * the recorded kinds and the request count. Scheduler time moves only when a test moves it, while
 * network and store work is real and needs pumpUntil. Checks made right after subscribing or
 * signalling, without pumping, therefore pin down what happens synchronously. Several tests keep
 * pumping after the expected number of events, so that a surplus one would show.
 */
#include "RepositoryFixture.h"

#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmSection.h"
#include "data/Queries/Queries.h"

namespace velora::test {
namespace {

// Pairs the `last` argument of Repository::image with the event kinds its stream must show. With
// false the download's own value and completion come through; with true a successful download
// shows only as the stored value.
struct LastCase {
    bool last;
    QStringList expected;
};

TEST_F(RepositoryTest, AStoredEntityComesFirstAndNothingIsRequestedWithoutASignal)
{
    // The image is stored as liked while the served account likes nothing, so a liked image in the
    // log can only have come from the store.
    given([&] { service->create(image(QStringLiteral("img-a"), true), true); });
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        EventLog<Image> log(repository->image(QStringLiteral("img-a"), last, force.asObservable()));
        // Advancing by zero runs the work already due without moving the clock.
        scheduler->advanceBy(rx::Duration::zero());
        EXPECT_EQ(log.kinds(), QStringList{"next img-a"});
        EXPECT_TRUE(*log.events()[0].element().liked());
    }
    EXPECT_EQ(requests(), 0);
}

TEST_F(RepositoryTest, AnEntityNotStoredIsRequestedAtOnceStoredAndEndedOnce)
{
    // The download's value and its completion, or the stored value once written: never a
    // second completion, never one in the middle of a live stream.
    const LastCase cases[] = {
        {false, {"next img-a", "completed"}},
        {true, {"next img-a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        // The case before has left the image in the store; without removing it this one would
        // start from a stored value and send no request.
        given([&] { service->remove<Image>(); });
        // The request count runs on through the cases, so each is measured from its own start.
        const int before = requests();
        EventLog<Image> log(repository->image(QStringLiteral("img-a"), c.last, force.asObservable()));
        EXPECT_EQ(requests(), before + 1);
        // Waiting for at least the expected size lets a surplus event reach the comparison below,
        // where it is printed, instead of running into a failed wait.
        ASSERT_TRUE(pumpUntil([&] { return log.size() >= std::size_t(c.expected.size()); }));
        settle();
        pumpUntil([] { return true; });
        EXPECT_EQ(log.kinds(), c.expected);
        EXPECT_TRUE(service->select<Image>(QStringLiteral("img-a")).has_value());
    }
}

TEST_F(RepositoryTest, OneSignalASecondIsAcceptedAndTheNewestDownloadCancelsTheOneInFlight)
{
    given([&] { service->create(image(QStringLiteral("img-a")), true); });
    EventLog<Image> log(repository->image(QStringLiteral("img-a"), false, force.asObservable()));

    // The first signal, at 0 ms, is accepted. The one at 300 ms falls within the same second and
    // is dropped; the one at 1200 ms is past it and starts the second request.
    force.onNext({});
    EXPECT_EQ(requests(), 1);
    scheduler->advanceTo(300ms);
    force.onNext({});
    EXPECT_EQ(requests(), 1);
    scheduler->advanceTo(1200ms);
    force.onNext({});
    EXPECT_EQ(requests(), 2);
    // The one finished task is the first download, ended by cancellation when the second started.
    EXPECT_EQ(tasks.completed, 1);

    // Three events are the stored image plus the value and completion of the second download; the
    // cancelled one adds none.
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log.kinds(), (QStringList{"next img-a", "next img-a", "completed"}));
}

TEST_F(RepositoryTest, ACollectionNotStoredIsShownFromItsStoredPreviewSegmentFirst)
{
    // Only a preview segment is stored, not the collection. The first event is thus a collection
    // made from the segment, with its title but no images, and the request goes out as well.
    given([&] { service->create(segment(QStringLiteral("cln-sea"), SegmentType::collection, QStringLiteral("Sea")), true); });
    EventLog<Collection> log(repository->collection(QStringLiteral("cln-sea"), force.asObservable()));
    ASSERT_EQ(log.size(), 1u);
    const Collection preview = log.events()[0].element();
    EXPECT_EQ(preview.title(), QStringLiteral("Sea"));
    EXPECT_TRUE(preview.images().empty());
    EXPECT_EQ(requests(), 1);

    ASSERT_TRUE(pumpUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log.kinds(), (QStringList{"next cln-sea", "next cln-sea", "completed"}));
    EXPECT_EQ(ids(log.events()[1].element().images()), (QStringList{"img-a", "img-b"}));
}

TEST_F(RepositoryTest, ALateSubscriberGetsTheLatestEventAndCausesNoRequest)
{
    given([&] { service->create(image(QStringLiteral("img-a")), true); });
    const auto stream = repository->image(QStringLiteral("img-a"), false, force.asObservable());
    // Both logs share one stream: the second is handed the latest event on subscribing, and the
    // later signal causes one request for the two of them, not one each.
    EventLog<Image> first(stream);
    EventLog<Image> second(stream);
    EXPECT_EQ(second.kinds(), QStringList{"next img-a"});

    force.onNext({});
    EXPECT_EQ(requests(), 1);
    ASSERT_TRUE(pumpUntil([&] { return second.size() == 3; }));
    EXPECT_EQ(first.kinds(), second.kinds());
}

TEST_F(RepositoryTest, AFailingStoreReadEndsTheStreamWithoutARequest)
{
    given([&] { service->create(image(QStringLiteral("img-a")), true); });
    // This has to follow the seeding, which needs the table under its usual name.
    failReadsOf(RealmImage::className());
    EventLog<Image> log(repository->image(QStringLiteral("img-a"), false, force.asObservable()));
    // The stream itself ends with an error here, unlike a failed download, which arrives as an
    // error event in a stream that stays open. That is why the log holds no events.
    EXPECT_TRUE(log.failed());
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(requests(), 0);
}

TEST_F(RepositoryTest, AStreamOfARepositoryGoneCompletesEmpty)
{
    // The stream is made while the repository lives but subscribed to after it is gone. It must
    // not keep the repository alive, and it ends during the subscription, without pumping.
    const auto stream = repository->image(QStringLiteral("img-a"), false, force.asObservable());
    repository.reset();
    EventLog<Image> log(stream);
    EXPECT_TRUE(log.ended() && !log.failed());
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(requests(), 0);
}

// Each failed download reaches the caller once, the first and every later one alike.
TEST_F(RepositoryTest, EveryFailedDownloadIsOneErrorEvent)
{
    // With both the image and a section stored, each log opens with a stored value and subscribing
    // sends no request, so the errors below come from the signals alone.
    given([&] {
        service->create(image(QStringLiteral("img-a")), true);
        service->create(section(QStringLiteral("sec-9"), 9), true);
    });
    catalogue.stop();
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        EventLog<Image> log(repository->image(QStringLiteral("img-a"), last, force.asObservable()));
        EventLog<std::vector<Section>> list(repository->sections(force.asObservable()));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // 1100 ms steps past the second in which a further signal would be dropped. After
            // attempt 2 each log holds 1 + 2 = 3 events: the stored value and two errors.
            scheduler->advanceBy(1100ms);
            force.onNext({});
            ASSERT_TRUE(pumpUntil([&] { return log.size() == std::size_t(1 + attempt) && list.size() == std::size_t(1 + attempt); }));
        }
        settle();
        pumpUntil([] { return true; });
        EXPECT_EQ(log.kinds(), (QStringList{"next img-a", "error", "error"}));
        EXPECT_EQ(list.kinds(), (QStringList{"next sec-9", "error", "error"}));
    }
}

// A download that cannot be stored is reported once, after what the download itself delivered.
TEST_F(RepositoryTest, EveryFailedWriteIsOneErrorEvent)
{
    failWritesOf(RealmImage::className());
    failWritesOf(RealmSection::className());
    // With false the download is passed on before it is written, so the error follows its
    // completion. With true there is no stored value to show and the error stands alone. No
    // removal is needed between the cases, as neither manages to store the image.
    const LastCase cases[] = {
        {false, {"next img-a", "completed", "error"}},
        {true, {"error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        EventLog<Image> log(repository->image(QStringLiteral("img-a"), c.last, force.asObservable()));
        ASSERT_TRUE(pumpUntil([&] { return log.size() == std::size_t(c.expected.size()); }));
        EXPECT_EQ(log.kinds(), c.expected);
    }
    EventLog<std::vector<Section>> list(repository->sections(force.asObservable()));
    // The two events are the empty list, whose kind is "next " with nothing after it, and the
    // error of the download that an empty store starts by itself. The signal below adds the second
    // error.
    ASSERT_TRUE(pumpUntil([&] { return list.size() == 2; }));
    scheduler->advanceBy(1100ms);
    force.onNext({});
    ASSERT_TRUE(pumpUntil([&] { return list.size() == 3; }));
    settle();
    pumpUntil([] { return true; });
    EXPECT_EQ(list.kinds(), (QStringList{"next ", "error", "error"}));
    EXPECT_FALSE(service->select<Image>(QStringLiteral("img-a")).has_value());
}

TEST_F(RepositoryTest, ExistsFollowsTheStore)
{
    const auto log = std::make_shared<Recorder<bool>>();
    const rx::Disposable subscription = repository->exists<Image>(ImageQuery::isLiked(QStringLiteral("img-a")))
                                            .subscribe([log](const bool& exists) { (*log)(exists); });
    // The first answer has to be in before the image is stored, or the change from false to true
    // might not be seen.
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
    given([&] { service->create(image(QStringLiteral("img-a"), true), true); });
    ASSERT_TRUE(pumpUntil([&] { return log->size() == 2; }));
    EXPECT_EQ(log->values(), (std::vector<bool>{false, true}));
    subscription.dispose();
}

} // namespace
} // namespace velora::test
