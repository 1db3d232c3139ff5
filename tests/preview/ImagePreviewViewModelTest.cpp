/*
 * Checks the preview's view model and its items without any widgets, on virtual time and against
 * fake services. A collection delivered to the container becomes a list of items, the requested
 * image id picks the current one, and inputs sent to that item end up as routes, tracker events,
 * likes or queue requests. The tests compare these outputs, often as whole histories, so a value
 * sent twice or too few times fails too. Most need a loaded collection first, because there is no
 * current item before one arrives.
 */
#include "Analytics/TrackerService.h"
#include "PreviewFixture.h"
#include "kit/Image.h"
#include "navigation/Route.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/preview/ImagePreviewViewModel.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velora {
namespace {

using test::FakeContainer;
using Item = ImagePreviewViewModel::Item;
using Location = Item::Location;
using ItemPtr = ImagePreviewViewModel::ItemPtr;

// Keeps the latest items and current item of one model, as a view bound to it would see them. The
// scheduler and its scope come first so that the model is built on virtual time; the bag comes
// last so that its subscriptions go before the fields they write to.
struct Preview {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    FakeContainer container;
    std::shared_ptr<ImagePreviewViewModel> model;
    std::vector<ItemPtr> items;
    ItemPtr current;
    int currentCount = 0;
    rx::DisposeBag bag;

    explicit Preview(QString id = QStringLiteral("i1"), ImagePreviewViewModel::Mode mode = ImagePreviewViewModel::Mode::small)
        : model(std::make_shared<ImagePreviewViewModel>(std::move(id), QStringLiteral("c"), mode, container))
    {
        model->items().drive([this](const std::vector<ItemPtr>& list) { items = list; }).disposed(bag);
        // The count tells a repeated emission of the same item from none at all, which the pointer
        // alone cannot show.
        model->currentItem().drive([this](const ItemPtr& item) { current = item, ++currentCount; }).disposed(bag);
    }
    // Can be called again to replace the collection. A slug of nullopt gives a collection that
    // cannot be shared.
    void load(int count, std::optional<QString> slug = QStringLiteral("sea-and-sky"))
    {
        test::deliver(container, test::previewCollection(count, std::move(slug)));
        scheduler->advanceBy(1ms);
    }
    // Lets a test compare with a plain string even when there is no current item.
    QString currentId() const { return current ? current->id() : QStringLiteral("none"); }
};

TEST(PreviewItem, PlaceGivesLocationAndWrappingTargets)
{
    // Each place holds the location and then the targets to the left and right. For index 0 of 5
    // the left one wraps to 4 and the right one is 1. A single image counts as start and has
    // itself on both sides; with two, both sides lead to the other one.
    const struct {
        int index, count;
        Item::Place place;
    } cases[] = {
        {0, 5, {Location::start, 4, 1}},
        {4, 5, {Location::end, 3, 0}},
        {2, 5, {Location::middle, 1, 3}},
        {0, 1, {Location::start, 0, 0}},
        {0, 2, {Location::start, 1, 1}},
        {1, 2, {Location::end, 0, 0}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Item::place(each.index, each.count), each.place) << each.index << " of " << each.count;
}

TEST(ImagePreviewViewModel, CurrentItemIsTheIdsElseTheFirstElseNone)
{
    Preview preview(QStringLiteral("i2"));
    // Nothing has been delivered yet, so even a valid id has no item.
    EXPECT_EQ(preview.currentId(), "none");
    preview.load(4);
    ASSERT_EQ(preview.items.size(), 4u);
    EXPECT_EQ(preview.currentId(), "i2");
    // An id that is not in the collection falls back to the first image and does not leave the
    // preview empty.
    preview.model->imgId().onNext(QStringLiteral("unknown"));
    preview.scheduler->advanceBy(1ms);
    EXPECT_EQ(preview.currentId(), "i0");
    preview.load(0);
    EXPECT_EQ(preview.currentId(), "none");
}

TEST(ImagePreviewViewModel, EveryArrivalBuildsNewItemsAndFailuresBuildNone)
{
    Preview preview;
    preview.load(3);
    // The copy keeps the old items alive, so a new item cannot get the address of an old one and
    // comparing pointers is meaningful.
    const auto first = preview.items;
    // The failure travels as a value inside the stream and does not end it, which is why the load
    // after it still gets through.
    preview.container.repositoryFake->collectionEvents.onNext(
        rx::Event<Collection>::error(std::make_exception_ptr(std::runtime_error("404"))));
    preview.scheduler->advanceBy(1ms);
    EXPECT_EQ(preview.items, first);
    preview.load(3);
    ASSERT_EQ(preview.items.size(), 3u);
    // The same images come again, yet as new item objects; the current one is found by its id
    // again.
    EXPECT_NE(preview.items[0], first[0]);
    EXPECT_EQ(preview.currentId(), "i1");
}

TEST(ImagePreviewViewModel, APickDuringASlideIsDroppedForGood)
{
    Preview preview;
    preview.load(4);
    const int before = preview.currentCount;
    // Stands in for the view, which reports the start and end of its slide through this pipe.
    preview.model->animatingPipe().in.onNext(true);
    preview.model->imgId().onNext(QStringLiteral("i2"));
    preview.scheduler->advanceBy(1ms);
    preview.model->animatingPipe().in.onNext(false);
    // A pick that was only held back would come out in this second, after the slide has ended.
    preview.scheduler->advanceBy(1s);
    EXPECT_EQ(preview.currentId(), "i1");
    // The unchanged count shows that i1 was not sent again either.
    EXPECT_EQ(preview.currentCount, before);
    preview.model->imgId().onNext(QStringLiteral("i3"));
    preview.scheduler->advanceBy(1ms);
    EXPECT_EQ(preview.currentId(), "i3");
}

TEST(ImagePreviewViewModel, NeighboursWrapAround)
{
    Preview preview;
    preview.load(3);
    const struct {
        int count;
        QString current;
        QString left, right;
    } cases[] = {
        {3, "i0", "i2", "i1"}, {3, "i1", "i0", "i2"}, {3, "i2", "i1", "i0"}, {1, "i0", "i0", "i0"}, {2, "i0", "i1", "i1"},
    };
    for (const auto& each : cases) {
        preview.load(each.count);
        ItemPtr current;
        for (const auto& item : preview.items)
            if (item->id() == each.current)
                current = item;
        // The neighbours are found from the list and the item alone, with no model involved. In a
        // list of two, both sides are the same item, and in a list of one, the item itself.
        const auto [left, right] = ImagePreviewViewModel::neighborItems(preview.items, current);
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->id(), each.left) << each.current.toStdString() << " of " << each.count;
        EXPECT_EQ(right->id(), each.right) << each.current.toStdString() << " of " << each.count;
    }
    // With no current item, or with an empty list, the result is an empty pair and not an error.
    EXPECT_EQ(ImagePreviewViewModel::neighborItems(preview.items, nullptr), ImagePreviewViewModel::Neighbors{});
    EXPECT_EQ(ImagePreviewViewModel::neighborItems({}, preview.items[0]), ImagePreviewViewModel::Neighbors{});
}

TEST(ImagePreviewViewModel, FavouriteHiddenFollowsTheToken)
{
    Preview preview;
    std::vector<bool> hidden;
    preview.model->favoriteHidden().drive([&](bool value) { hidden.push_back(value); }).disposed(preview.bag);
    preview.scheduler->advanceBy(1ms);
    preview.container.preferences()->setToken(QStringLiteral("t"));
    preview.scheduler->advanceBy(1ms);
    preview.container.preferences()->setToken(QStringLiteral("t"));
    preview.container.preferences()->setToken(std::nullopt);
    preview.scheduler->advanceBy(1ms);
    // Setting the same token again adds no value: a start and three calls to setToken give three
    // entries, not four.
    EXPECT_EQ(hidden, (std::vector<bool>{true, false, true}));
}

TEST(ImagePreviewViewModel, ReportsItselfOnceAndDrivesTheBackButton)
{
    for (const auto mode : {ImagePreviewViewModel::Mode::small, ImagePreviewViewModel::Mode::fullscreen}) {
        Preview preview(QStringLiteral("i1"), mode);
        const auto events = preview.container.trackerFake->events();
        // The report is made while the model is being built, before any collection has arrived or
        // any time has passed.
        ASSERT_EQ(events.size(), 1u);
        if (mode == ImagePreviewViewModel::Mode::small) {
            const auto* event = std::get_if<TrackerService::SmallImagePreview>(&events[0]);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->image, "i1");
            EXPECT_FALSE(event->slided);
        } else {
            ASSERT_TRUE(std::get_if<TrackerService::ImagePreview>(&events[0]));
        }
    }

    Preview preview;
    std::vector<bool> visibility;
    preview.container.appearanceReal->backVisibility().asObservable()
        .subscribe([&](bool value) { visibility.push_back(value); })
        .disposed(preview.bag);
    preview.model->backButtonVisibility().onNext(true);
    preview.model->undisplayed().onNext({});
    // The first false is there on subscribing, true is passed on from the model's own input, and
    // the last false comes from undisplayed alone.
    EXPECT_EQ(visibility, (std::vector<bool>{false, true, false}));
    // The cache key tells one image from another without comparing pixels, so a different key
    // after displayed shows that the back image was replaced.
    const qint64 back = preview.container.appearanceReal->backImage().value().cacheKey();
    preview.model->displayed().onNext({});
    EXPECT_NE(preview.container.appearanceReal->backImage().value().cacheKey(), back);
    EXPECT_FALSE(preview.container.appearanceReal->backImage().value().isNull());
}

TEST(PreviewItem, LeftAndRightRouteToTheNeighbourAndReportASlide)
{
    const struct {
        int count, index;
        QString left, right;
    } cases[] = {{5, 0, "i4", "i1"}, {5, 4, "i3", "i0"}, {5, 2, "i1", "i3"}, {1, 0, "i0", "i0"}};
    for (const auto& each : cases) {
        // The item at the given index is made current through its id, so index 4 of 5 starts from
        // i4.
        Preview preview(QStringLiteral("i%1").arg(each.index));
        std::vector<Route> routes;
        preview.container.routerFake->nextRequests().subscribe([&](const Route& route) { routes.push_back(route); }).disposed(preview.bag);
        preview.load(each.count);
        ASSERT_TRUE(preview.current);
        // No route is fed back into the model here, so both steps start from the same item: from
        // i0 of five they lead to i4 and i1.
        preview.current->left().onNext({});
        preview.current->right().onNext({});
        const auto events = preview.container.trackerFake->events();
        // The first event is the report made on building the model, so the two slides are at 1 and
        // 2. With a single image both lead to itself and are still reported.
        ASSERT_EQ(events.size(), 3u);
        const auto* left = std::get_if<TrackerService::SmallImagePreview>(&events[1]);
        const auto* right = std::get_if<TrackerService::SmallImagePreview>(&events[2]);
        ASSERT_TRUE(left && right);
        EXPECT_EQ(left->image, each.left);
        EXPECT_EQ(right->image, each.right);
        EXPECT_TRUE(left->slided && right->slided);
        EXPECT_EQ(routes, (std::vector<Route>{Route::image(each.left, "c"), Route::image(each.right, "c")}));
    }
}

TEST(PreviewItem, FavouriteClicksWithinAThirdOfASecondCountOnce)
{
    Preview preview;
    preview.load(3);
    const auto item = preview.current;
    preview.scheduler->advanceBy(1ms);
    // The clicks come at 0, 100 and 400 ms. The one at 100 ms falls within a third of a second of
    // the first and is dropped; the one at 400 ms is past it and counts.
    preview.scheduler->scheduleAt(preview.scheduler->clock() + 0ms, [&] { item->favorited().onNext({}); });
    preview.scheduler->scheduleAt(preview.scheduler->clock() + 100ms, [&] { item->favorited().onNext({}); });
    preview.scheduler->scheduleAt(preview.scheduler->clock() + 400ms, [&] { item->favorited().onNext({}); });
    preview.scheduler->advanceBy(1s);
    const auto& likes = preview.container.repositoryFake->likes;
    ASSERT_EQ(likes.size(), 2u);
    // A click switches the state, so the first one that counts likes the image and the second
    // takes the like back. Had all three counted, there would be a third entry.
    EXPECT_EQ(likes[0], std::make_pair(QStringLiteral("c/i1"), true));
    EXPECT_EQ(likes[1], std::make_pair(QStringLiteral("c/i1"), false));
    int likeEvents = 0;
    for (const auto& event : preview.container.trackerFake->events())
        if (const auto* like = std::get_if<TrackerService::Like>(&event)) {
            ++likeEvents;
            EXPECT_EQ(like->src, TrackerService::Source(TrackerService::Source::preview));
        }
    EXPECT_EQ(likeEvents, 2);
}

TEST(PreviewItem, RollAndDesktopCountSetImagesAndAskTheRater)
{
    Preview preview;
    preview.load(3);
    const auto item = preview.current;
    auto& container = preview.container;
    const QVariantMap meta{{QStringLiteral("source"), QStringLiteral("Preview")}};

    // With the image already in the Roll, the same input means removal. That sets no image, so
    // neither the counter nor the rater moves.
    container.queueFake->existsSubject.onNext(true);
    item->queued().onNext({});
    EXPECT_EQ(container.preferences()->numberOfSetImage(), 0);
    EXPECT_EQ(container.raterFake->prompts, 0);

    container.queueFake->existsSubject.onNext(false);
    item->queued().onNext({});
    EXPECT_EQ(container.preferences()->numberOfSetImage(), 1);
    EXPECT_EQ(container.raterFake->prompts, 1);

    item->desktoped().onNext(QStringLiteral("7"));
    item->desktoped().onNext(QStringLiteral("8"));
    // One append and two desktop requests make three. Each of them asks the rater as well, and a
    // second desktop counts on its own.
    EXPECT_EQ(container.preferences()->numberOfSetImage(), 3);
    EXPECT_EQ(container.raterFake->prompts, 3);

    using Command = test::FakeQueueService::Command;
    const auto& requests = container.queueFake->requests;
    // The desktop requests are kept in a list of their own, so only the remove and the append are
    // here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, Command::remove);
    EXPECT_EQ(requests[1].command, Command::append);
    for (const auto& request : requests) {
        EXPECT_EQ(request.imgId, "i1");
        EXPECT_EQ(request.meta, meta);
    }
    using Set = test::FakeQueueService::SetRequest;
    EXPECT_EQ(container.queueFake->setRequests, (std::vector<Set>{{"c", "i1", meta, "7"}, {"c", "i1", meta, "8"}}));
}

TEST(PreviewItem, WhatAnItemShowsComesFromItsImage)
{
    Preview preview;
    preview.load(2);
    const auto& bare = preview.items[0];
    const auto& full = preview.items[1];
    EXPECT_EQ(bare->componentModel().title(), "");
    EXPECT_EQ(full->componentModel().title(), "Image by Velora Sample");
    // Starts as the opposite of what is expected, so the check passes only if the subscription
    // delivers a value at once. The same variable, now false, does this for the second item.
    bool enabled = true;
    bare->metaInfoButtonEnabled().subscribe([&](bool value) { enabled = value; });
    EXPECT_FALSE(enabled);
    full->metaInfoButtonEnabled().subscribe([&](bool value) { enabled = value; });
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(full->sharingSource());
    ASSERT_TRUE(full->metaInfoViewModel().sourceComponent());
    // The source is shown by its host name and not by its full address.
    EXPECT_EQ(full->metaInfoViewModel().sourceComponent()->title, "example.com");

    // The load replaces the list that bare and full refer into, so the item is read from
    // preview.items again. Without a slug, even the image with full details has nothing to share.
    preview.load(2, std::nullopt);
    EXPECT_FALSE(preview.items[1]->sharingSource());
}

} // namespace
} // namespace velora
