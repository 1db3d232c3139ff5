/*
 * Checks how DefaultFotrel answers image requests from its memory cache, the picture cache on disk
 * or the network, and what it reports when none of them can deliver. Tests usually put a picture
 * on the fixture server with served(), turn the image into a request and run it. The origin of an
 * answer is then told by two counters: lookups for the disk cache and hits() for the server. Files
 * are written in the background, so a test that relies on the disk must first wait with
 * storedOnDisk(). run() passes errors on, whereas a managed request's start() ends empty instead.
 */
#include "FotrelSupport.h"

#include "Cachory/Cachory.h"
#include "Fotrel/BundleImageRequest.h"
#include "Fotrel/CircularMaskProcessor.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ImageLoadingError.h"
#include "Fotrel/ProgressiveLoader.h"
#include "rx/TestScheduler.h"
#include "support/FakeReachability.h"
#include "support/FixtureServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;
using Code = ImageLoadingError::Code;

namespace {

// Has the same 4:3 shape as the 800 x 600 pictures from served(), so filling it scales them by
// half and cuts nothing off.
const Size kThumbnail = Size::bounded({400, 300}, FillMode::aspectFill);

// Each test gets a new server, cache folder and manager. The loader and storage are kept as
// members so that a test can build a second manager on them, which shares the disk and the network
// but starts with an empty memory cache. The order of declaration matters, as later members are
// built from earlier ones.
class DefaultFotrelTest : public ::testing::Test {
protected:
    FixtureServer server;
    QTemporaryDir caches;
    std::shared_ptr<Cachory> cachory = Cachory::create(caches.path());
    std::shared_ptr<CountingCachory> storage = std::make_shared<CountingCachory>(cachory);
    std::shared_ptr<ProgressiveLoader> loader =
        ProgressiveLoader::create(std::make_shared<HttpClient>(rx::TestScheduler::create()));
    std::shared_ptr<DefaultFotrel> manager = DefaultFotrel::create(loader, storage);

    // A catalogue image whose medium picture the server holds as a PNG of the given colour.
    Image served(const QString& id, QColor colour = Qt::darkCyan, int status = 200)
    {
        const QByteArray path = "/" + id.toLatin1() + "/medium.png";
        // Sets the reply as a side effect, so a test that wants another answer must call
        // setReply() after this, not before.
        server.setReply(path, {status, encoded(stripes(800, 600, {colour}))});
        return catalogueImage(id, {{Image::Kind::medium, server.url(QString::fromLatin1(path))}});
    }

    // Mirrors the folder layout of the picture cache, pictures/<id>/<type>, and has to change
    // along with it.
    QString fileOf(const QString& id, const char* type = "medium") const
    {
        return caches.path() + QStringLiteral("/pictures/") + id + QLatin1Char('/') + QLatin1String(type);
    }

    // The picture cache writes in the background; wait for a complete file.
    bool storedOnDisk(const QString& id)
    {
        // Decodes the file instead of testing that it exists: a half-written or damaged file gives
        // a null image and keeps the wait going.
        return waitUntil([&] { return !QImage(fileOf(id)).isNull(); });
    }

    int hits() const { return server.requests().size(); }
};

// A request that is neither a network nor a bundle request, for the manager's answer to a type it
// can't load.
struct OtherRequest final : ImageRequest {
    QString cacheKey() const override { return QStringLiteral("other"); }
    ImageRequestPtr with(const Size&) const override { return std::make_shared<OtherRequest>(); }
    ImageRequestPtr with(Image::Kind) const override { return std::make_shared<OtherRequest>(); }
    ImageRequestPtr with(ImageProcessorPtr) const override { return std::make_shared<OtherRequest>(); }
    QString description() const override { return QStringLiteral("OtherRequest"); }
};

} // namespace

TEST_F(DefaultFotrelTest, ServesFromMemoryThenDiskThenNetwork)
{
    const auto request = manager->managed(std::make_shared<NetworkImageRequest>(served(QStringLiteral("img")))).with(kThumbnail);

    const QImage first = recordImage(request.start());
    EXPECT_EQ(first.size(), QSize(400, 300));
    EXPECT_EQ(first.pixelColor(200, 150), QColor(Qt::darkCyan));
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(server.requests().front().path, "/img/medium.png") << "a 400 x 300 thumbnail fetches the medium picture";
    // Without this wait the second manager below could look before the file is written, and would
    // then download the picture again.
    ASSERT_TRUE(storedOnDisk(QStringLiteral("img")));

    // The count is compared with itself later, so the step checks only that the second start adds
    // no lookup.
    const int lookups = storage->lookups;
    EXPECT_EQ(recordImage(request.start()), first);
    EXPECT_EQ(storage->lookups, lookups) << "answered from memory";

    // Its memory cache is empty, so the same request has to go to the shared storage: one more
    // lookup, and still a single hit on the server.
    const auto fresh = DefaultFotrel::create(loader, storage);
    EXPECT_EQ(recordImage(fresh->run(request.request())), first);
    EXPECT_EQ(storage->lookups, lookups + 1);
    EXPECT_EQ(hits(), 1) << "read from disk";
}

TEST_F(DefaultFotrelTest, UnprocessedRequestsReadTheDiskEveryTime)
{
    // Choosing a kind instead of a size adds no processor. Such a picture isn't kept in memory:
    // the first run looks, misses and downloads, the next two look and find the file, which makes
    // three lookups and one hit.
    const auto request = std::make_shared<NetworkImageRequest>(served(QStringLiteral("img")))->with(Image::Kind::medium);
    EXPECT_EQ(recordImage(manager->run(request)).size(), QSize(800, 600));
    ASSERT_TRUE(storedOnDisk(QStringLiteral("img")));
    EXPECT_EQ(recordImage(manager->run(request)).size(), QSize(800, 600));
    EXPECT_EQ(recordImage(manager->run(request)).size(), QSize(800, 600));
    EXPECT_EQ(storage->lookups, 3);
    EXPECT_EQ(hits(), 1);
}

TEST_F(DefaultFotrelTest, AFileThatNoLongerDecodesIsDownloadedAgain)
{
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("damaged"), QByteArray("\x89PNG truncated")},
        {QStringLiteral("huge"), pngClaiming(65535, 65535)},
    };
    int downloads = 0;
    for (const auto& [id, bytes] : files) {
        const auto request = std::make_shared<NetworkImageRequest>(served(id))->with(kThumbnail);
        // QFile creates the file but not its parent folders, and nothing has been cached for this
        // id yet.
        QDir().mkpath(caches.path() + QStringLiteral("/pictures/") + id);
        QFile file(fileOf(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        EXPECT_EQ(recordImage(manager->run(request)).size(), QSize(400, 300)) << id.toStdString();
        // The server's list of requests grows over the whole test, so the expected total rises by
        // one per file: 1 after the first, 2 after the second.
        EXPECT_EQ(hits(), ++downloads) << id.toStdString();
        // The bad bytes would not decode, so success here means that the download has replaced
        // them.
        EXPECT_TRUE(storedOnDisk(id)) << id.toStdString();
    }
}

TEST_F(DefaultFotrelTest, AnErrorAnswerIsNeitherShownNorCached)
{
    // The body is a valid red picture; only the 404 status keeps it from being shown or stored.
    const auto request =
        std::make_shared<NetworkImageRequest>(served(QStringLiteral("gone"), Qt::red, 404))->with(kThumbnail);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto error = awaitError<ImageLoadingError>(manager->run(request));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), Code::networkError);
        EXPECT_EQ(hits(), attempt) << "nothing was kept, so the server is asked again";
    }
    // The same failure through a managed request: the error is swallowed and the stream completes
    // without an element.
    EXPECT_EQ(await(manager->managed(request).start()), std::vector{rx::Event<QImage>::completed()});
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("gone"))));
}

// Given the catalogue's reachability, a picture whose server gave no answer waits for its return
// and is fetched again then; one whose server answered with something else fails at once.
TEST_F(DefaultFotrelTest, APictureTheServerCouldNotBeReachedForIsFetchedAgainWhenItReturns)
{
    using Behaviour = FixtureServer::Behaviour;
    const QByteArray png = encoded(stripes(800, 600, {Qt::darkCyan}));
    const struct {
        const char* name;
        FixtureServer::Reply first;
        bool waits;
    } cases[] = {
        {"connection reset", {200, png, Behaviour::fail}, true},
        {"cut short", {200, png, Behaviour::truncate}, true},
        {"error status", {404, png}, false},
        {"not a picture", {200, "<html>captive portal</html>"}, false},
    };
    const auto reachability = std::make_shared<FakeReachability>(true);
    const auto returning = DefaultFotrel::create(loader, storage, DefaultFotrel::defaultMemoryCostLimit, reachability);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case, so that a picture cached by an earlier one can't answer.
        const QString id = QStringLiteral("p%1").arg(index++);
        const Image image = served(id);
        const QByteArray path = "/" + id.toLatin1() + "/medium.png";
        // Replaces the good reply that served() has just set.
        server.setReply(path, c.first);
        // Declared before the subscription, whose handler refers to it, so it outlives that
        // subscription.
        std::vector<rx::Event<QImage>> events;
        const rx::Disposable load = returning->run(std::make_shared<NetworkImageRequest>(image)->with(kThumbnail))
                                        .subscribe(rx::AnyObserver<QImage>::withEventHandler(
                                            [&](const rx::Event<QImage>& event) { events.push_back(event); }));
        if (!c.waits) {
            EXPECT_TRUE(waitUntil([&] { return !events.empty(); }));
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(events[0].isError());
            continue;
        }
        // Here the wait is expected to run out: for 300 ms neither an error nor a completion may
        // arrive.
        EXPECT_FALSE(waitUntil([&] { return !events.empty(); }, std::chrono::milliseconds(300))) << "no failure: it waits";
        const int asked = hits();
        // The good reply must be in place before the server is reported as back, since the retry
        // may follow at once.
        server.setReply(path, {200, png});
        // Reachability starts out true, so it has to drop first for the later true to be a change.
        // The drop by itself must not cause a request.
        reachability->setReachable(false);
        EXPECT_FALSE(waitUntil([&] { return hits() > asked; }, std::chrono::milliseconds(100))) << "not while unreachable";
        reachability->setReachable(true);
        EXPECT_TRUE(waitUntil([&] { return events.size() == 2; }));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].element().pixelColor(200, 150), QColor(Qt::darkCyan));
        EXPECT_TRUE(events[1].isCompleted());
        load.dispose();
    }
}

TEST_F(DefaultFotrelTest, TheMemoryCacheDropsTheLeastRecentlyUsedPastItsLimit)
{
    // Room for two 400 x 300 thumbnails of 480,000 bytes each.
    manager = DefaultFotrel::create(loader, storage, 1'000'000);
    // Builds each request once, up front; the runs below reuse them.
    const auto request = [&](const char* id) {
        return std::make_shared<NetworkImageRequest>(served(QString::fromLatin1(id)))->with(kThumbnail);
    };
    const auto a = request("a"), b = request("b"), c = request("c");
    // Trace: a and b fill 960,000 bytes; the second a comes from memory and makes b the oldest; c
    // would bring the total to 1,440,000, so b is dropped and 960,000 remain. Only the first a, b
    // and c reach the storage, hence three lookups.
    for (const auto& next : {a, b, a, c})
        ASSERT_FALSE(recordImage(manager->run(next)).isNull());
    const int lookups = storage->lookups;
    ASSERT_EQ(lookups, 3);

    recordImage(manager->run(a));
    recordImage(manager->run(c));
    EXPECT_EQ(storage->lookups, lookups) << "a and c are still in memory";
    // Has to come last, because loading b again pushes another picture out.
    recordImage(manager->run(b));
    EXPECT_EQ(storage->lookups, lookups + 1) << "b was evicted";
}

TEST_F(DefaultFotrelTest, BundleAndOtherRequests)
{
    const QImage dot = recordImage(manager->run(std::make_shared<BundleImageRequest>(QStringLiteral("Dot"))));
    EXPECT_EQ(dot.size(), QSize(2, 2));
    EXPECT_EQ(dot.pixelColor(0, 0), QColor(Qt::red));

    const auto missing = std::make_shared<BundleImageRequest>(QStringLiteral("NoSuchImage"));
    const auto notFound = awaitError<ImageLoadingError>(manager->run(missing));
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->code(), Code::urlNotFound);
    EXPECT_EQ(await(manager->managed(missing).start()), std::vector{rx::Event<QImage>::completed()});

    const auto malformed = awaitError<ImageLoadingError>(manager->run(std::make_shared<OtherRequest>()));
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->code(), Code::malformedImage);
}

TEST_F(DefaultFotrelTest, InvalidRequestsAndAManagerThatIsGoneYieldNothing)
{
    // Covers both ways through the manager: one request with a resize and one without processors.
    // Unlike the loader, which fails with urlNotFound, the manager logs a warning and completes
    // empty.
    for (const auto& request : {std::make_shared<NetworkImageRequest>(std::nullopt)->with(kThumbnail),
                                std::make_shared<NetworkImageRequest>(std::nullopt)->with(Image::Kind::medium)}) {
        ConsoleCapture console;
        EXPECT_EQ(await(manager->run(request)), std::vector{rx::Event<QImage>::completed()});
        ASSERT_EQ(console.lines().size(), 1);
        EXPECT_TRUE(console.lines().front().startsWith(QStringLiteral("Warning: Fotrel received invalid request ")));
    }

    // Only creates the observable. The manager is gone by the time of the subscription, so this
    // must end empty with a warning, before the loader or server is asked.
    const auto run = manager->run(std::make_shared<NetworkImageRequest>(served(QStringLiteral("img")))->with(kThumbnail));
    manager.reset();
    ConsoleCapture console;
    EXPECT_EQ(await(run), std::vector{rx::Event<QImage>::completed()});
    EXPECT_EQ(console.lines(), QStringList{"Warning: Fotrel used after deinit"});
    EXPECT_EQ(hits(), 0);
}

TEST_F(DefaultFotrelTest, ManagedRequestsCompareByRequestOnly)
{
    const auto other = DefaultFotrel::create(loader, storage);
    const auto image = catalogueImage(QStringLiteral("img"), {{Image::Kind::medium, QUrl(QStringLiteral("https://cdn.example/m"))}});
    const auto mine = manager->managed(std::make_shared<NetworkImageRequest>(image)).with(kThumbnail);
    const auto theirs = other->managed(std::make_shared<NetworkImageRequest>(image)).with(kThumbnail);
    // The two belong to different managers, so equality can rest only on the requests; adding a
    // processor below changes the request and breaks it.
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(mine.manager(), manager);
    EXPECT_FALSE(mine == mine.with(std::make_shared<CircularMaskProcessor>()));
}
