/*
 * Photographs the library screens filled with a generated catalogue. Shots writes the catalogue to
 * a temporary folder, serves it over HTTP and replaces the fixture's two null services with a real
 * Provider and picture loader. The repository stays a fake, so the test fetches the collections
 * itself and pushes them in as favourites. Virtual time and real network traffic have to advance
 * together, which settle() does. The pictures are not compared with anything: the test fails if
 * content does not appear or a capture does not succeed.
 */
#include "Cachory/Cachory.h"
#include "CatalogueServer.h"
#include "Compendo/EditableGridComponent.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "LibraryFixture.h"
#include "Model/Section.h"
#include "Networking/Map.h"
#include "Networking/Provider.h"
#include "Rivulo/StartRivulo.h"
#include "SampleCatalogue.h"
#include "UI/SolidRoundedButton.h"
#include "foundation/HttpClient.h"
#include "kit/Window.h"
#include "screens/library/LibraryCollectionViewController.h"
#include "screens/library/LibraryViewController.h"
#include "screens/library/SearchViewController.h"
#include "support/ChildProcess.h"
#include "support/StreamAwait.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The screens over the generated sample catalogue, pictures and all, photographed with
// `import -window root` into screenshots/ of the working folder.
struct Shots : test::LibraryFixture {
    // Each step needs the one before: the server loads the folder that the generator has filled,
    // and the Provider takes its token from the generator and its address from the listening
    // server.
    Shots()
    {
        startRivulo();
        token = catalogue::generateSampleCatalogue(root.path());
        server = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(root.path()));
        EXPECT_NE(server->listen(0), 0);
        api = std::make_shared<Provider>(rx::Observable<std::optional<QString>>::just(token), http, server->baseUrl());
    }
    ScreenServices withPictures() const
    {
        auto result = services();
        result.fotrel = fotrel;
        result.api = api;
        return result;
    }
    // Walks the sections in order and fetches one collection after another, waiting for each. A
    // collection that appears in several sections is fetched only the first time, found by its id,
    // so the result has no duplicates.
    std::vector<Collection> collections()
    {
        std::vector<Collection> result;
        const auto sections = test::awaitValue(map<std::vector<Section>>(api->request(Velora::sections())));
        for (const auto& section : sections)
            for (const auto& segment : section.segments())
                if (segment.type() == SegmentType::collection
                    && std::none_of(result.begin(), result.end(),
                                    [&](const Collection& known) { return known.id() == segment.id(); }))
                    result.push_back(test::awaitValue(map<Collection>(api->request(Velora::collection(segment.id())))));
        return result;
    }
    // Twenty rounds, each moving virtual time by a twentieth and giving the event loop about 15 ms
    // of real time for network and painting. So a call takes some 300 ms whatever the argument is.
    // The division is in whole milliseconds: 300 ms gives steps of 15, but 50 ms gives steps of 2
    // and thus 40 in total, and less than 20 ms would not move the clock at all.
    void settle(std::chrono::milliseconds time = 50ms)
    {
        for (int i = 0; i < 20; ++i) {
            scheduler->advanceBy(time / 20);
            QApplication::processEvents();
            QTest::qWait(15);
        }
    }
    void show(std::shared_ptr<kit::ViewController> controller)
    {
        window.setContentViewController(std::move(controller));
        window.show();
        settle(300ms);
    }
    // Pass false to catch a passing state, such as loading, that more time would end.
    void save(const QString& name, bool settleFirst = true)
    {
        if (settleFirst)
            settle(300ms);
        QDir().mkpath(QStringLiteral("screenshots"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/") + name);
        // Captures the whole root window, so anything else on the display is in the picture too. A
        // result other than 0 from the command fails the test.
        EXPECT_EQ(test::ChildProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
        std::printf("screenshot: %s\n", qPrintable(path));
    }

    // Both folders are declared ahead of the server and the picture cache that use them, so they
    // are removed only after those are gone. The loader likewise needs the HTTP client above it.
    QTemporaryDir root;
    QTemporaryDir caches;
    QString token;
    std::unique_ptr<catalogue::CatalogueServer> server;
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>(rx::Schedulers::main());
    std::shared_ptr<Provider> api;
    std::shared_ptr<Fotrel> fotrel = DefaultFotrel::create(ProgressiveLoader::create(http), Cachory::create(caches.path()));
    kit::Window window{QRect(0, 0, 1280, 800), kit::Window::Borderless};
};

// Builds a copy in which the first `count` images are liked and the others have no like value.
// With 2 and five images, i = 0 and 1 are liked; a count beyond the size likes them all.
Collection likedFirst(const Collection& collection, std::size_t count)
{
    std::vector<Image> images;
    for (std::size_t i = 0; i < collection.images().size(); ++i)
        images.push_back(collection.images()[i].like(i < count ? std::optional<bool>(true) : std::nullopt));
    return Collection(collection.segment(), images);
}

} // namespace

TEST(LibraryScreenshots, FavoritesFavouriteCollectionAndSearch)
{
    Shots shots;
    const auto collections = shots.collections();
    ASSERT_GE(collections.size(), 3u);

    {
        auto controller = std::make_shared<LibraryViewController>(std::make_shared<LibraryViewModel>(shots.withPictures()));
        shots.show(controller);
        // No token has been set yet, so this empty list gives the signed-out picture.
        shots.repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
        shots.save(QStringLiteral("library-1-signed-out.png"));

        shots.preferences->setToken(shots.token);
        std::vector<Collection> liked;
        for (const auto& collection : collections)
            liked.push_back(likedFirst(collection, 2));
        shots.repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(liked));
        // Waits for the first cell and for one item per collection. settle() has to be called
        // inside the condition, because virtual time does not move while merely waiting.
        ASSERT_TRUE(test::waitUntil([&] {
            shots.settle();
            auto item = controller->collectionView()->item({0, 0});
            return item && controller->collectionView()->numberOfItems(0) == int(liked.size());
        }));
        shots.save(QStringLiteral("library-2-favorites.png"));
        QTest::mouseClick(controller->header()->actionButton(), Qt::LeftButton);
        shots.save(QStringLiteral("library-3-editing.png"));
    }
    {
        auto model = std::make_shared<LibraryCollectionViewModel>(collections[0].id(), shots.withPictures());
        shots.show(std::make_shared<LibraryCollectionViewController>(model));
        // The like state of the collection and its content come over separate streams, so both are
        // sent before the picture is taken.
        shots.repository->collectionLiked.onNext(true);
        shots.repository->collectionEvents.onNext(rx::Event<Collection>::next(likedFirst(collections[0], 2)));
        shots.save(QStringLiteral("library-4-collection.png"));
    }
    {
        auto model = std::make_shared<SearchViewModel>(QStringLiteral("city"), shots.withPictures());
        auto controller = std::make_shared<SearchViewController>(model);
        // Does not use show(), which would let 300 ms of virtual time pass. Only 20 ms go by here
        // and save() adds none, so the search is pictured while still loading.
        shots.window.setContentViewController(controller);
        shots.window.show();
        shots.settle(20ms);
        shots.save(QStringLiteral("library-5-search-loading.png"), false);
        ASSERT_TRUE(test::waitUntil([&] {
            shots.settle();
            return controller->collectionView()->numberOfItems(0) > 0;
        }));
        shots.save(QStringLiteral("library-6-search-results.png"));
        // Reuses the open screen with a new query; the 400 ms of virtual time give it room to take
        // effect before save() adds its own.
        model->searchQuery().onNext(QStringLiteral("zzz"));
        shots.settle(400ms);
        shots.save(QStringLiteral("library-7-search-not-found.png"));
    }
}
