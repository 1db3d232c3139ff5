/*
 * Runs ProgressiveLoader over real HTTP against a local fixture server and checks what a
 * subscriber receives: the decoded picture with its bytes, an ImageLoadingError, or nothing. A
 * test sets the server's replies, builds a request and then awaits or subscribes to the observable
 * from download(); the work begins at the subscription, not at the call. Where an error code alone
 * can't show whether an address was contacted, the server's list of requests does.
 */
#include "FotrelSupport.h"

#include "Fotrel/ImageLoadingError.h"
#include "Fotrel/ProgressiveLoader.h"
#include "foundation/HttpError.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/PictureHeaders.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace velora;
using namespace velora::test;
using Behaviour = FixtureServer::Behaviour;
using Code = ImageLoadingError::Code;

namespace {

// Members are initialised in the order of declaration, so timeouts must stay above loader and
// picture above png. No test here moves the clock of the test scheduler handed to the HTTP client.
class ProgressiveLoaderTest : public ::testing::Test {
protected:
    FixtureServer server;
    rx::TestSchedulerPtr timeouts = rx::TestScheduler::create();
    std::shared_ptr<ProgressiveLoader> loader = ProgressiveLoader::create(std::make_shared<HttpClient>(timeouts));
    const QImage picture = stripes(40, 30, {Qt::red, Qt::green});
    const QByteArray png = encoded(picture);

    static NetworkImageRequest requestFor(const QUrl& url)
    {
        return NetworkImageRequest(catalogueImage(QStringLiteral("img"), {{Image::Kind::original, url}}));
    }

    // Yields no code when the stream ends without an ImageLoadingError, so a picture delivered by
    // mistake fails the comparison with an expected code.
    std::optional<Code> failure(const QUrl& url)
    {
        const auto error = awaitError<ImageLoadingError>(loader->download(requestFor(url)));
        return error ? std::optional(error->code()) : std::nullopt;
    }
};

} // namespace

TEST_F(ProgressiveLoaderTest, DeliversTheDecodedPictureWithItsBytes)
{
    server.setReply("/picture.png", {200, png});
    const auto events = await(loader->download(requestFor(server.url(QStringLiteral("/picture.png")))));
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].isNext());
    EXPECT_EQ(events[0].element().data, png);
    // QImage equality takes in the pixel format, and the PNG reader may choose another one than
    // stripes() does; converting first leaves only size and pixels to differ.
    EXPECT_EQ(events[0].element().image.convertToFormat(picture.format()), picture);
    EXPECT_TRUE(events[1].isCompleted());
}

TEST_F(ProgressiveLoaderTest, OnlyAPictureWithASuccessStatusIsDelivered)
{
    server.setReply("/page", {200, "<html>not a picture</html>"});
    server.setReply("/empty", {200, ""});
    // The error replies carry a valid PNG, so only the status can be the reason for refusing them.
    server.setReply("/missing.png", {404, png});
    server.setReply("/broken.png", {503, png});
    server.setReply("/reset", {200, png, Behaviour::fail});
    server.setReply("/cut", {200, png, Behaviour::truncate});
    server.setReply("/huge.png", {200, pngClaiming(65535, 65535)});
    server.setReply("/huge.jpg", {200, jpegClaiming(65000, 65000)});
    // Listening on port 0 lets the system pick a free port; closing the server again leaves an
    // address where nothing listens, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(closed.serverPort()));
    closed.close();

    const std::pair<QUrl, Code> cases[] = {
        {server.url(QStringLiteral("/page")), Code::undefined},
        {server.url(QStringLiteral("/empty")), Code::undefined},
        {server.url(QStringLiteral("/missing.png")), Code::networkError},
        {server.url(QStringLiteral("/broken.png")), Code::networkError},
        {server.url(QStringLiteral("/reset")), Code::networkError},
        {server.url(QStringLiteral("/cut")), Code::networkError},
        {refused, Code::networkError},
        // Headers that read, of pictures too large to decode.
        {server.url(QStringLiteral("/huge.png")), Code::undefined},
        {server.url(QStringLiteral("/huge.jpg")), Code::undefined},
    };
    for (const auto& [url, code] : cases)
        EXPECT_EQ(failure(url), code) << url.toString().toStdString();
}

// Whatever the catalogue says: a local file or inline data is refused before anything is read,
// not merely for lacking an HTTP status.
TEST_F(ProgressiveLoaderTest, OnlyWebAddressesAreFetched)
{
    QTemporaryDir folder;
    // The file exists and decodes, so an error can't come from a missing or damaged picture.
    picture.save(folder.filePath(QStringLiteral("local.png")));
    const QUrl urls[] = {
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("local.png"))),
        QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())),
        QUrl(QStringLiteral("ftp://127.0.0.1:%1/picture.png").arg(server.url().port())),
    };
    for (const QUrl& url : urls) {
        const auto error = awaitError<ImageLoadingError>(loader->download(requestFor(url)));
        ASSERT_TRUE(error) << url.scheme().toStdString();
        EXPECT_EQ(error->code(), Code::networkError) << url.scheme().toStdString();
        // The code networkError is shared with failed transfers, so it doesn't prove that the
        // address was refused beforehand. Rethrowing the underlying exception gives access to its
        // type and kind.
        try {
            std::rethrow_exception(error->underlying());
        } catch (const HttpError& refusal) {
            EXPECT_EQ(refusal.kind(), HttpError::Kind::unsupportedScheme) << url.scheme().toStdString();
        } catch (...) {
            ADD_FAILURE() << url.scheme().toStdString() << " was fetched";
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Every outcome takes a slot of the loader's queue; the slots held here by observers that wait
// show how many run at once. Refused addresses put all eight on the queue at subscription.
TEST_F(ProgressiveLoaderTest, AtMostFourOutcomesAreWorkedOutAtOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, ended = 0;
    bool open = false;
    // Declared after the mutex, the condition and the counters that the observers capture by
    // reference, so it is destroyed before them.
    std::vector<rx::Disposable> subscriptions;
    for (int i = 0; i < 8; ++i)
        subscriptions.push_back(
            loader->download(requestFor(QUrl(QStringLiteral("file:///picture%1.png").arg(i)))).subscribe([](const DownloadedImage&) {},
                [&](std::exception_ptr) {
                    // The wait gives up the mutex, which lets further observers enter and be
                    // counted while this one blocks. The first four raise running to 4 and stay;
                    // the others find open already true and pass straight through. As running
                    // drops before the callback returns, and so before its slot is free, a
                    // successor can't push the peak to 5.
                    std::unique_lock lock(mutex);
                    most = std::max(most, ++running);
                    changed.wait(lock, [&] { return open; });
                    --running;
                    ++ended;
                }));
    // Not an assertion: the waiting observers must be let go whatever happened.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return running >= 4;
    }));
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    // All eight must have ended before most is read without the lock and the captured locals go
    // out of scope.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return ended == 8;
    }));
    EXPECT_EQ(most, 4);
}

TEST_F(ProgressiveLoaderTest, InvalidRequestsFailWithoutTraffic)
{
    // The image has only an original URL, so choosing the medium kind leaves the request without
    // an address. The cast is needed because with() returns the base request type, while
    // download() is given a network request.
    const NetworkImageRequest noMedium =
        *std::dynamic_pointer_cast<const NetworkImageRequest>(requestFor(server.url()).with(Image::Kind::medium));
    for (const auto& request : {noMedium, NetworkImageRequest(std::nullopt)}) {
        // A new capture for each request, so that exactly one warning is expected per pass.
        ConsoleCapture console;
        const auto error = awaitError<ImageLoadingError>(loader->download(request));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), Code::urlNotFound);
        ASSERT_EQ(console.lines().size(), 1);
        EXPECT_TRUE(console.lines().front().startsWith(QStringLiteral("Warning: Loader received invalid request ")));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ProgressiveLoaderTest, DisposalCancelsTheTransferAndDeliversNothing)
{
    server.setReply("/held.png", {200, png, Behaviour::hold});
    auto observer = std::make_shared<rx::TestableObserver<DownloadedImage>>([] { return rx::Duration::zero(); });
    const auto subscription =
        loader->download(requestFor(server.url(QStringLiteral("/held.png")))).subscribe(rx::AnyObserver<DownloadedImage>(observer));
    // Disposing before the server holds the request would leave no transfer to cancel, and the
    // test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    subscription.dispose();
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    // The reply is let go only after the disposal, and the event loop runs once more, to give a
    // late delivery the chance to show up in the observer.
    server.release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(observer->events().empty());
}

TEST_F(ProgressiveLoaderTest, ALoaderThatIsGoneCompletesEmpty)
{
    server.setReply("/picture.png", {200, png});
    const auto download = loader->download(requestFor(server.url(QStringLiteral("/picture.png"))));
    // The observable exists but has no subscriber yet. Dropping the test's reference here checks
    // that the observable doesn't keep the loader alive: the later subscription completes without
    // an element and sends no request.
    loader.reset();
    EXPECT_EQ(await(download), std::vector{rx::Event<DownloadedImage>::completed()});
    EXPECT_TRUE(server.requests().isEmpty());
}
