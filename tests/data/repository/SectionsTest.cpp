/*
 * Checks how stored sections and category previews are brought in line with a download: what is
 * replaced, what is left alone and what outlives the replacement. Most tests put a chosen state in
 * the store, subscribe, and call refresh() to run one download against it. Where the question is
 * whether anything was written at all, writes of the section table are made to fail, so an attempt
 * shows as an error event and a skipped write leaves no trace. Store contents are also read
 * directly, because the store keeps the download's order while the repository's stream sorts by
 * the order field.
 */
#include "RepositoryFixture.h"

#include "data/Objects/RealmSection.h"
#include "support/FixtureServer.h"

#include <algorithm>

namespace velora::test {
namespace {

class SectionsTest : public RepositoryTest {
protected:
    // The sections list as the catalogue service sends it: sec-1 (with two segments), then sec-0.
    std::vector<Section> downloaded()
    {
        // This asks the network service directly, past the repository, so the list keeps the order
        // of the answer and is not sorted.
        EventLog<std::vector<Section>> log(networkTo(catalogue.baseUrl())->sections());
        EXPECT_TRUE(pumpUntil([&] { return log.ended(); }));
        return log.events().at(0).element();
    }

    void replaceStored(const std::vector<Section>& sections)
    {
        // Removal and creation share one write job, and the sections are stored in the order
        // given, which select() later returns.
        given([&] {
            service->remove<Section>();
            for (const Section& each : sections)
                service->create(each, true);
        });
    }

    // Sends one refresh signal and waits until its download has been handled.
    void refresh()
    {
        // The counter also includes earlier downloads of the same test, so the wait is for one
        // more than now. Exactly one stream may answer the signal: a second live one would push
        // the count past the target.
        const int finished = tasks.completed;
        // A signal less than a second after the last accepted one would be dropped, and the wait
        // below would fail.
        scheduler->advanceBy(1100ms);
        force.onNext({});
        ASSERT_TRUE(pumpUntil([&] { return tasks.completed == finished + 1; }));
        settle();
        pumpUntil([] { return true; });
    }
};

// Works on its own copy of the list and returns it with only the segments of sec-1 changed. The
// section is built anew from its other fields; a list without sec-1 comes back as it was.
std::vector<Section> withSegmentsOfSec1(std::vector<Section> sections,
                                        const std::function<void(std::vector<PreviewSegment>&)>& change)
{
    for (Section& each : sections) {
        if (each.id() != QStringLiteral("sec-1"))
            continue;
        std::vector<PreviewSegment> segments = each.segments();
        change(segments);
        each = Section(each.id(), each.style(), each.title(), each.subtitle(), each.order(), each.thumbnail(), segments);
    }
    return sections;
}

TEST_F(SectionsTest, AnEmptyStoreShowsAnEmptyListThenTheDownloadSortedByOrder)
{
    EventLog<std::vector<Section>> log(repository->sections(force.asObservable()));
    EXPECT_EQ(log.kinds(), QStringList{"next "});
    EXPECT_EQ(requests(), 1);
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    settle();
    pumpUntil([] { return true; });
    EXPECT_EQ(log.kinds(), (QStringList{"next ", "next sec-0,sec-1"}));
    // The store has the sections as sent, sec-1 before sec-0. The stream above shows them by their
    // order values, 1 before 2.
    EXPECT_EQ(ids(service->select<Section>()), (QStringList{"sec-1", "sec-0"}));
}

// `stored` derives the starting content of the store from the download, and `replaces` tells
// whether a refresh must then try to write.
struct RefreshCase {
    const char* name;
    std::function<std::vector<Section>(std::vector<Section>)> stored;
    bool replaces;
};

// A store refusing every section write shows whether a download tried to replace the list.
TEST_F(SectionsTest, ADownloadReplacesTheStoredListOnlyWhenItDiffers)
{
    const RefreshCase cases[] = {
        {"equal", [](std::vector<Section> sections) { return sections; }, false},
        {"same sections in another order",
         [](std::vector<Section> sections) {
             std::reverse(sections.begin(), sections.end());
             return sections;
         },
         true},
        {"segments in another order",
         [](std::vector<Section> sections) {
             return withSegmentsOfSec1(std::move(sections), [](auto& segments) { std::reverse(segments.begin(), segments.end()); });
         },
         true},
        {"one segment more",
         [](std::vector<Section> sections) {
             return withSegmentsOfSec1(std::move(sections), [](auto& segments) { segments.push_back(segment(QStringLiteral("cln-new"))); });
         },
         true},
        {"one section more",
         [](std::vector<Section> sections) {
             sections.push_back(section(QStringLiteral("sec-9"), 9));
             return sections;
         },
         true},
    };
    const std::vector<Section> download = downloaded();
    // The reversed cases mean something only if there are two sections and two segments to swap,
    // so this is made sure of first.
    ASSERT_EQ(ids(download), (QStringList{"sec-1", "sec-0"}));
    ASSERT_EQ(download.front().segments().size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure set up by the previous case must be lifted before the new starting list can
        // be stored, and set again before the refresh. In the first case there is nothing to lift.
        allowWritesOf(RealmSection::className());
        replaceStored(c.stored(download));
        failWritesOf(RealmSection::className());
        EventLog<std::vector<Section>> log(repository->sections(force.asObservable()));
        refresh();
        // The stored list is the first event. An attempted replacement adds an error, making 2; an
        // equal download adds nothing, so the log stays at 1.
        EXPECT_EQ(log.size(), c.replaces ? 2u : 1u);
        EXPECT_EQ(log.events().back().isError(), c.replaces);
    }
}

// What the store cannot hold as sent (a missing order reads back as 0; a like an anonymous answer
// leaves out is kept) is no difference.
TEST_F(SectionsTest, ARefreshBringingBackWhatIsStoredWritesNothing)
{
    // sec-u comes without an order, and its thumbnail is img-t, the image that is liked further
    // down.
    ServedCatalogue unordered(R"({
      "images": [{"id": "img-t", "tags": ["dusk"], "palette": {"dominant": "#101010", "bottom": "#202020"}}],
      "collections": [{"id": "cln-t", "title": "T", "thumbnail": "img-t", "images": ["img-t"]}],
      "categories": [],
      "sections": [{"id": "sec-u", "style": "grid", "thumbnail": "img-t", "segments": [{"type": "collection", "id": "cln-t"}]}]
    })");
    // Without a token the answers are anonymous and carry no likes.
    token.onNext(std::nullopt);
    const auto anonymous = Repository::create(service, networkTo(unordered.baseUrl()), reachability);
    EventLog<std::vector<Section>> log(anonymous->sections(force.asObservable()));
    // The first event is the empty list, the second the download once stored. This first write has
    // to succeed, so writes are made to fail only later.
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    settle();
    // Confirms the starting point: the order missing from the answer is 0 in the store.
    ASSERT_EQ(service->select<Section>().at(0).order(), 0);
    // The like is added after the first download, so the refresh brings the same image back
    // without it. At the end it must still be there.
    given([&] { service->create(service->select<Image>(QStringLiteral("img-t"))->like(true), true); });

    failWritesOf(RealmSection::className());
    refresh();
    for (const auto& event : log.events())
        EXPECT_FALSE(event.isError());
    EXPECT_EQ(service->select<Image>(QStringLiteral("img-t"))->liked(), true);
}

TEST_F(SectionsTest, ADifferentDownloadReplacesEverySectionAndKeepsTheirSegments)
{
    // sec-0 is in both lists, sec-9 only in the store. After the refresh sec-9 is gone, but
    // cln-old, the segment it showed, stays as an object of its own.
    replaceStored({section(QStringLiteral("sec-0"), 1), section(QStringLiteral("sec-9"), 9, {segment(QStringLiteral("cln-old"))})});
    EventLog<std::vector<Section>> log(repository->sections(force.asObservable()));
    EXPECT_EQ(requests(), 0);
    refresh();
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.kinds(), (QStringList{"next sec-0,sec-9", "next sec-0,sec-1"}));
    // sec-0 does not keep its earlier place at the front: the stored order is that of the
    // download.
    EXPECT_EQ(ids(service->select<Section>()), (QStringList{"sec-1", "sec-0"}));
    EXPECT_TRUE(service->select<PreviewSegment>(QStringLiteral("cln-old")).has_value());
}

TEST_F(SectionsTest, ASectionByIdIsStoredBesideTheOthers)
{
    replaceStored({section(QStringLiteral("sec-9"), 9)});
    EventLog<Section> log(repository->section(QStringLiteral("sec-1"), force.asObservable()));
    // A single section that is not stored gives no event at first, whereas the list stream would
    // start with an empty list.
    EXPECT_EQ(log.size(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    settle();
    EXPECT_EQ(log.kinds(), (QStringList{"next sec-1", "completed"}));
    // sec-1 is added after sec-9, which a download of one section must not remove.
    EXPECT_EQ(ids(service->select<Section>()), (QStringList{"sec-9", "sec-1"}));
}

TEST_F(SectionsTest, CategoryPreviewsMissingFromAFullDownloadGoUnlessASectionShowsThem)
{
    given([&] {
        // cat-old is a full category that no section shows, listing cln-x. cat-shown exists only
        // as a segment of sec-9, which is what must save it from removal.
        service->create(Category(segment(QStringLiteral("cat-old"), SegmentType::category), {segment(QStringLiteral("cln-x"))}), true);
        service->create(section(QStringLiteral("sec-9"), 9, {segment(QStringLiteral("cat-shown"), SegmentType::category)}), true);
    });
    // The failing server feeds a second repository on the same store, to show that a download
    // ending in an error removes nothing.
    FixtureServer failing;
    failing.setReply("/api/v1/categories", {500, R"({"error": "down"})"});
    const auto failingRepository = Repository::create(service, networkTo(failing.url()), reachability);
    {
        // The inner block ends this subscription before the next log is made. Both listen to
        // `force`, so otherwise the next signal would start a download in each.
        EventLog<std::vector<PreviewSegment>> log(failingRepository->categories(force.asObservable()));
        refresh();
        EXPECT_EQ(log.kinds(), (QStringList{"next cat-old,cat-shown", "error"}));
        EXPECT_TRUE(service->select<Category>(QStringLiteral("cat-old")).has_value());
    }

    EventLog<std::vector<PreviewSegment>> log(repository->categories(force.asObservable()));
    // The one request is that of the failed refresh; with previews stored, subscribing sends none.
    EXPECT_EQ(requests(), 1);
    refresh();
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    // cat-old is in neither the download nor a section and goes. cat-shown is missing from the
    // download too but stays because of sec-9, and the new cat-nature comes after it.
    EXPECT_EQ(log.kinds(), (QStringList{"next cat-old,cat-shown", "next cat-shown,cat-nature"}));
    // The category goes with its preview; the previews it listed stay.
    EXPECT_FALSE(service->select<Category>(QStringLiteral("cat-old")).has_value());
    EXPECT_TRUE(service->select<PreviewSegment>(QStringLiteral("cln-x")).has_value());
}

} // namespace
} // namespace velora::test
