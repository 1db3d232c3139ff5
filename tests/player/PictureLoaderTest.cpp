/*
 * Runs the picture loader against a real cache folder and a local HTTP server, and checks what a
 * load delivers, what it requests and what it leaves on disk. A load that runs to its end gives
 * one result and then completes; completion alone means it had nothing to give, as when it was
 * cancelled while waiting or the cache had no room. The fixture offers pictures at paths built
 * from the image's id, so the server's request log tells which load asked for what. Replies that
 * the server holds keep a load running until they are released, which gives the ordering and
 * cancelling tests a fixed moment to look at.
 */
#include "fotrel/FotrelSupport.h"

#include "Cachory/Cachory.h"
#include "foundation/HttpError.h"
#include "player/PictureLoader.h"
#include "player/PictureLoaderError.h"
#include "rx/TestScheduler.h"
#include "support/FileSizeLimit.h"
#include "support/FixtureServer.h"
#include "support/PictureHeaders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;
using Behaviour = FixtureServer::Behaviour;
using Kind = Image::Kind;
using Load = Result<LoadedPicture>;

namespace {

// Follows a load without waiting for it to end.
class LoadRecorder {
public:
    // Every event is stamped with time zero, because only the events and their order are looked
    // at.
    explicit LoadRecorder(const rx::Observable<Load>& stream) : observer_(std::make_shared<rx::TestableObserver<Load>>([] {
        return rx::Duration::zero();
    }))
    {
        subscription_ = stream.subscribe(rx::AnyObserver<Load>(observer_));
    }
    // A failed ASSERT returns from the test early, so the subscription is ended here and not by
    // the tests.
    ~LoadRecorder() { subscription_.dispose(); }

    std::vector<rx::Event<Load>> events() const
    {
        std::vector<rx::Event<Load>> events;
        for (const auto& recorded : observer_->events())
            events.push_back(recorded.value);
        return events;
    }
    // An error ends a stream just as completion does, so a wait on this also finishes when a load
    // breaks off. Before the first event the list is empty and back() must not be called.
    bool ended() const
    {
        const auto all = events();
        return !all.empty() && all.back().isStopEvent();
    }

private:
    std::shared_ptr<rx::TestableObserver<Load>> observer_;
    rx::Disposable subscription_;
};

const Kind loadedKinds[] = {Kind::original, Kind::medium, Kind::small};

// The cache's queues and the network are real; nothing here is timed.
class PictureLoaderTest : public ::testing::Test {
protected:
    // The order of the members matters: the folder has to exist before the cache is created in it
    // and the loader is built on the cache, and destruction runs the other way round.
    QTemporaryDir caches;
    std::shared_ptr<Cachory> cachory = Cachory::create(caches.path());
    FixtureServer server;
    // One client for the whole process, as in the program; its timeouts never run.
    static inline const auto client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    PictureLoader loader{cachory, client};
    const QByteArray png = encoded(stripes(8, 6, {Qt::red, Qt::blue}));

    // An image whose pictures the server offers at /<id>/<kind>, but for the kinds in `without`.
    Image offered(const QString& id, std::initializer_list<Kind> without = {})
    {
        // A kind in `without` gets neither a URL nor a reply. Calling this again for the same id
        // sets the good replies anew, so a test that wants a bad or held reply for a new image
        // sets it after this call.
        QMap<Kind, QUrl> urls;
        for (const Kind kind : loadedKinds) {
            if (std::find(without.begin(), without.end(), kind) != without.end())
                continue;
            const QString path = QStringLiteral("/%1/%2").arg(id, toString(kind));
            server.setReply(path.toUtf8(), {200, png});
            urls.insert(kind, server.url(path));
        }
        return catalogueImage(id, urls);
    }

    // Follows the cache's own layout on disk, so that tests can plant and inspect entries without
    // going through the cache.
    QString file(const QString& id, PictureType type) const
    {
        return caches.path() + QStringLiteral("/pictures/%1/%2").arg(id, toString(type));
    }
    // The planted bytes are no picture, which makes them easy to tell from a download; load()
    // accepts them, as it takes a cached file without decoding it. An ASSERT that fails here
    // leaves only this helper, and the test goes on.
    void putInCache(const QString& id, PictureType type)
    {
        QDir().mkpath(caches.path() + QStringLiteral("/pictures/") + id);
        QFile cached(file(id, type));
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write("cached");
    }
    // A missing file reads as empty, so a test that needs to know a file is absent asks
    // QFile::exists instead.
    QByteArray contents(const QString& id, PictureType type) const
    {
        QFile cached(file(id, type));
        return cached.open(QIODevice::ReadOnly) ? cached.readAll() : QByteArray();
    }
    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const auto& request : server.requests())
            paths.append(request.path);
        return paths;
    }

    // The one result of a load that ended normally.
    std::optional<Load> result(const rx::Observable<Load>& stream)
    {
        // The closing event is counted too, so a proper load gives exactly two: the result and the
        // completion. A load that failed still passes here, since its error travels inside the
        // result.
        const auto events = await(stream);
        if (events.size() != 2 || !events[0].isNext() || !events[1].isCompleted()) {
            ADD_FAILURE() << "a load gives one result, then completes; got " << events.size() << " events";
            return std::nullopt;
        }
        return events[0].element();
    }
    // A failed load gives nullopt without recording a test failure, so the caller has to assert on
    // what it gets.
    std::optional<LoadedPicture> success(const rx::Observable<Load>& stream)
    {
        const auto load = result(stream);
        return load && load->isSuccess() ? std::optional(load->value()) : std::nullopt;
    }
};

// Rethrows the stored exception and catches it as E, which is how its type is checked. A missing
// result, a success and an error of another type all give nullopt, so one ASSERT_TRUE at the
// caller rules out all three.
template<class E>
std::optional<E> failureOf(const std::optional<Load>& load)
{
    if (!load || load->isSuccess())
        return std::nullopt;
    try {
        std::rethrow_exception(load->error());
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

TEST_F(PictureLoaderTest, AnImageWhosePicturesAreAllCachedNeedsNoRequest)
{
    const Image image = offered(QStringLiteral("all"));
    for (const auto type : {PictureType::original, PictureType::medium, PictureType::small})
        putInCache(image.id(), type);

    const auto loaded = success(loader.load(image));

    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, QUrl::fromLocalFile(file(image.id(), PictureType::original)));
    EXPECT_EQ(loaded->image, image);
    // The server does offer all three pictures, so an empty log shows that the loader chose not to
    // ask.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PictureLoaderTest, OnlyTheMissingSizesAreDownloadedIntoTheCache)
{
    const Image image = offered(QStringLiteral("partial"));
    putInCache(image.id(), PictureType::original);

    const auto loaded = success(loader.load(image));

    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, QUrl::fromLocalFile(file(image.id(), PictureType::original)));
    auto paths = requestedPaths();
    // The two downloads may reach the server in either order, so the paths are sorted before they
    // are compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (QList<QByteArray>{"/partial/medium", "/partial/small"}));
    // Still the planted bytes: the cached original was neither fetched again nor overwritten.
    EXPECT_EQ(contents(image.id(), PictureType::original), "cached");
    EXPECT_EQ(contents(image.id(), PictureType::medium), png);
    EXPECT_EQ(contents(image.id(), PictureType::small), png);
    EXPECT_FALSE(QFile::exists(file(image.id(), PictureType::large))) << "the large picture is not loaded";
}

TEST_F(PictureLoaderTest, AnImageWithoutTheURLOfAnUncachedSizeFails)
{
    const Image image = offered(QStringLiteral("nosmall"), {Kind::small});

    const auto error = failureOf<PictureLoaderError>(result(loader.load(image)));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PictureLoaderError::Code::imageURLNotFound);
    // The original and medium pictures have URLs, so the error has to name the one kind that lacks
    // both a cached file and a URL.
    EXPECT_EQ(error->kind(), Kind::small);
}

// Whatever went wrong, nothing but the picture is ever stored as the picture.
TEST_F(PictureLoaderTest, AnAnswerThatIsNotThePictureFailsTheLoadAndStoresNothing)
{
    // Each row breaks a different thing. The 404 carries a valid PNG, so the status alone must
    // fail it, while the error page comes with status 200, so there the content must.
    const struct {
        const char* name;
        FixtureServer::Reply reply;
        bool answered;  // the server answered: the loader rejects it; else the transfer failed
    } cases[] = {
        {"error status", {404, png}, true},
        {"error page", {200, "<html>captive portal</html>"}, true},
        {"empty answer", {200, ""}, true},
        // Headers that read, of pictures that could never be decoded.
        {"huge PNG", {200, pngClaiming(65535, 65535)}, true},
        {"huge JPEG", {200, jpegClaiming(65000, 65000)}, true},
        {"cut off", {200, png, Behaviour::truncate}, false},
        {"connection reset", {200, png, Behaviour::fail}, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new id for each row, bad0, bad1 and so on, keeps files stored by one row from
        // answering the next.
        const Image image = offered(QStringLiteral("bad%1").arg(index++));
        // Only the medium picture is spoiled; the original and small ones stay good, so one bad
        // answer has to be enough to fail the whole load.
        server.setReply(QStringLiteral("/%1/medium").arg(image.id()).toUtf8(), c.reply);

        const auto load = result(loader.load(image));

        ASSERT_TRUE(load && !load->isSuccess()) << c.name;
        if (c.answered) {
            const auto error = failureOf<PictureLoaderError>(load);
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->code(), PictureLoaderError::Code::networkError) << c.name;
            // The URL in the error tells which of the three requests was rejected.
            EXPECT_EQ(error->url(), image.url(Kind::medium)) << c.name;
        } else {
            EXPECT_TRUE(failureOf<HttpError>(load)) << c.name << ": the client's error reaches the caller as it is";
        }
        EXPECT_FALSE(QFile::exists(file(image.id(), PictureType::medium))) << c.name;
    }
}

// Once the cache has refused a picture for lack of room, loads download nothing and end without
// a result for as long as one as large would not fit; then they download and store again.
TEST_F(PictureLoaderTest, WhileTheCacheLacksRoomALoadDownloadsNothing)
{
    // Random pixels hardly compress: 64 by 64 at three bytes of colour is 12288 bytes, well over
    // the 4096 allowed below. The fixed seed gives the same picture on every run.
    QImage noise(64, 64, QImage::Format_RGB32);
    QRandomGenerator random(37);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QByteArray large = encoded(noise);
    ASSERT_GT(large.size(), 4096);
    const auto offeredLarge = [&](const QString& id) {
        const Image image = offered(id);
        server.setReply(QStringLiteral("/%1/original").arg(id).toUtf8(), {200, large});
        return image;
    };
    {
        // The limit holds until the end of this block. The original is larger than it and cannot
        // be stored, which stands in for a full disk.
        const FileSizeLimit full(4096);
        const auto refused = result(loader.load(offeredLarge(QStringLiteral("refused"))));
        ASSERT_TRUE(refused && !refused->isSuccess());
        // Counted after the refused load, which did send requests, so that the comparison below
        // covers only the next one.
        const auto requests = server.requests().size();

        const auto events = await(loader.load(offeredLarge(QStringLiteral("later"))));

        // A lone completion is neither a success nor a failure, so result() cannot be used here.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].isCompleted());
        EXPECT_EQ(server.requests().size(), requests) << "nothing downloaded";
    }
    // The same id as the load that downloaded nothing, now with the limit gone; the stored file
    // can therefore only come from this load.
    const auto loaded = success(loader.load(offeredLarge(QStringLiteral("later"))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(contents(QStringLiteral("later"), PictureType::original), large);
}

TEST_F(PictureLoaderTest, LoadsRunStrictlyOneAfterAnother)
{
    const Image first = offered(QStringLiteral("first"));
    const Image second = offered(QStringLiteral("second"));
    server.setReply("/first/original", {200, png, Behaviour::hold});

    LoadRecorder firstLoad(loader.load(first));
    LoadRecorder secondLoad(loader.load(second));
    // Only the original is held, so the medium and small requests are answered at once: three
    // requests seen and one pending means the first load has sent all it will send and still
    // cannot end.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1 && server.requests().size() == 3; }));
    EXPECT_FALSE(requestedPaths().join(' ').contains("/second/")) << "the second load waits for the first";

    server.release();
    ASSERT_TRUE(waitUntil([&] { return firstLoad.ended() && secondLoad.ended(); }));
    const auto paths = requestedPaths();
    ASSERT_EQ(paths.size(), 6);
    // The order within one load is left open; what counts is that the first three requests all
    // belong to the first load and the last three to the second.
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(paths[i].startsWith(i < 3 ? "/first/" : "/second/")) << paths[i].constData();
}

// Read alone, the cache answers with an original that is whole, and with nothing for one cut
// short or missing; it sends no request and does not wait behind a download under way.
TEST_F(PictureLoaderTest, TheCacheAloneAnswersAtOnceWithAWholeOriginalOnly)
{
    const Image downloading = offered(QStringLiteral("downloading"));
    for (const auto* path : {"/downloading/original", "/downloading/medium", "/downloading/small"})
        server.setReply(path, {200, png, Behaviour::hold});
    LoadRecorder download(loader.load(downloading));
    // With all three replies held the download cannot finish, so whatever the cache answers from
    // here on is answered while a load is running.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 3; }));

    const QByteArray jpeg = encoded(stripes(8, 6, {Qt::red, Qt::blue}), "JPEG");
    // Unlike putInCache this writes bytes of the caller's choosing, because loadFromCache looks at
    // whether the picture is whole.
    const auto putOriginal = [&](const QString& id, const QByteArray& bytes) {
        QDir().mkpath(caches.path() + QStringLiteral("/pictures/") + id);
        QFile cached(file(id, PictureType::original));
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write(bytes);
    };
    putOriginal(QStringLiteral("whole"), jpeg);
    // Half the bytes: it begins as a JPEG but lacks its end.
    putOriginal(QStringLiteral("cut"), jpeg.left(jpeg.size() / 2));
    const Image whole = offered(QStringLiteral("whole"));

    const auto loaded = success(loader.loadFromCache(whole));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, QUrl::fromLocalFile(file(QStringLiteral("whole"), PictureType::original)));
    EXPECT_EQ(loaded->image, whole);
    for (const auto& id : {QStringLiteral("cut"), QStringLiteral("missing")}) {
        const auto events = await(loader.loadFromCache(offered(id)));
        ASSERT_EQ(events.size(), 1u) << id.toStdString();
        EXPECT_TRUE(events[0].isCompleted()) << id.toStdString();
    }
    // The server offers pictures for "cut" and "missing" as well, so a fallback to downloading
    // would raise this count.
    EXPECT_EQ(server.requests().size(), 3) << "only the download's";
    // Shows that the answers above came while the download was still under way and not after it.
    EXPECT_FALSE(download.ended());
    server.release();
    ASSERT_TRUE(waitUntil([&] { return download.ended(); }));
}

TEST_F(PictureLoaderTest, CancelAllSilencesTheRunningLoadAndEndsTheWaitingOnes)
{
    const Image running = offered(QStringLiteral("running"));
    for (const auto* path : {"/running/original", "/running/medium", "/running/small"})
        server.setReply(path, {200, png, Behaviour::hold});
    LoadRecorder runningLoad(loader.load(running));
    LoadRecorder firstWaiting(loader.load(offered(QStringLiteral("waiting1"))));
    LoadRecorder secondWaiting(loader.load(offered(QStringLiteral("waiting2"))));
    // Three pending requests mean the first load is running; the other two have been accepted and
    // wait behind it.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 3; }));

    loader.cancelAll();

    ASSERT_TRUE(waitUntil([&] { return firstWaiting.ended() && secondWaiting.ended() && server.abandoned() == 3; }))
        << "the running requests are abandoned";
    // Both have ended, so their single event is the closing one and no result came before it.
    EXPECT_EQ(firstWaiting.events().size(), 1u) << "completed without a result";
    EXPECT_EQ(secondWaiting.events().size(), 1u);
    // A later load ends after anything the cancelled one could still have sent.
    server.release();
    const Image later = offered(QStringLiteral("later"));
    EXPECT_TRUE(success(loader.load(later)));
    // The running load gets not even a completion, unlike the waiting ones, so a caller must not
    // wait for it to end.
    EXPECT_TRUE(runningLoad.events().empty()) << "the cancelled running load stays silent";
    // The prefix covers both waiting ids: neither load sent a request before or after the
    // cancelling.
    EXPECT_FALSE(requestedPaths().join(' ').contains("/waiting"));
    EXPECT_FALSE(QFile::exists(file(running.id(), PictureType::original)));
}

// The outcome must not be lost to a caller that subscribes only after the load has ended.
TEST_F(PictureLoaderTest, ALoadThatEndedBeforeItsCallerSubscribedStillDeliversItsResult)
{
    const Image early = offered(QStringLiteral("early"));
    for (const auto type : {PictureType::original, PictureType::medium, PictureType::small})
        putInCache(early.id(), type);
    // Nobody subscribes to this stream yet, so the load has to run without an observer.
    const auto unobserved = loader.load(early);
    // Loads run in order, so the first has ended once the second has.
    ASSERT_TRUE(success(loader.load(offered(QStringLiteral("fence")))));

    // The first subscription comes only here, and success() needs both events, so the result and
    // the completion must both be replayed.
    const auto loaded = success(unobserved);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, QUrl::fromLocalFile(file(early.id(), PictureType::original)));
}
