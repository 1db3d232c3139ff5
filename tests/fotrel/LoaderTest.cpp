#include "FotrelSupport.h"

#include "Fotrel/ImageLoadingError.h"
#include "Fotrel/ProgressiveLoader.h"
#include "foundation/HttpError.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;
using Behaviour = FixtureServer::Behaviour;
using Code = ImageLoadingError::Code;

namespace {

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
    EXPECT_EQ(events[0].element().image.convertToFormat(picture.format()), picture);
    EXPECT_TRUE(events[1].isCompleted());
}

TEST_F(ProgressiveLoaderTest, OnlyAPictureWithASuccessStatusIsDelivered)
{
    server.setReply("/page", {200, "<html>not a picture</html>"});
    server.setReply("/empty", {200, ""});
    server.setReply("/missing.png", {404, png});
    server.setReply("/broken.png", {503, png});
    server.setReply("/reset", {200, png, Behaviour::fail});
    server.setReply("/cut", {200, png, Behaviour::truncate});
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(closed.serverPort()));
    closed.close();
    QTemporaryDir folder;
    picture.save(folder.filePath(QStringLiteral("local.png")));

    const std::pair<QUrl, Code> cases[] = {
        {server.url(QStringLiteral("/page")), Code::undefined},
        {server.url(QStringLiteral("/empty")), Code::undefined},
        {server.url(QStringLiteral("/missing.png")), Code::networkError},
        {server.url(QStringLiteral("/broken.png")), Code::networkError},
        {server.url(QStringLiteral("/reset")), Code::networkError},
        {server.url(QStringLiteral("/cut")), Code::networkError},
        {refused, Code::networkError},
        // Only web addresses are fetched, whatever the catalogue says.
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("local.png"))), Code::networkError},
    };
    for (const auto& [url, code] : cases)
        EXPECT_EQ(failure(url), code) << url.toString().toStdString();
}

TEST_F(ProgressiveLoaderTest, InvalidRequestsFailWithoutTraffic)
{
    const NetworkImageRequest noMedium =
        *std::dynamic_pointer_cast<const NetworkImageRequest>(requestFor(server.url()).with(Image::Kind::medium));
    for (const auto& request : {noMedium, NetworkImageRequest(std::nullopt)}) {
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
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    subscription.dispose();
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    server.release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(observer->events().empty());
}

TEST_F(ProgressiveLoaderTest, ALoaderThatIsGoneCompletesEmpty)
{
    server.setReply("/picture.png", {200, png});
    const auto download = loader->download(requestFor(server.url(QStringLiteral("/picture.png"))));
    loader.reset();
    EXPECT_EQ(await(download), std::vector{rx::Event<DownloadedImage>::completed()});
    EXPECT_TRUE(server.requests().isEmpty());
}
