#include "MainWindowFixture.h"

#include "Compendo/StartCompendo.h"
#include "Fotrel/Fotrel.h"
#include "Rivulo/StartRivulo.h"
#include "Service/ServiceInjectable.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/CollectionViewLayout.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "preview/PreviewFixture.h"
#include "rx/TestScheduler.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// Answers every picture at once.
class InstantFotrel final : public Fotrel {
public:
    rx::Observable<QImage> run(const ImageRequestPtr&) const override
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return rx::Observable<QImage>::just(image);
    }
};

// The container the catalogue screens reach, registered before the router builds its first one.
struct RegisteredServices {
    RegisteredServices()
    {
        static const bool started = [] {
            startRivulo();
            startCompendo();
            return true;
        }();
        (void)started;
        container.fotrelFake = std::make_shared<InstantFotrel>();
        ServiceInjectable::registerContainer(&container);
    }
    ~RegisteredServices() { ServiceInjectable::registerContainer(nullptr); }
    RegisteredServices(const RegisteredServices&) = delete;
    RegisteredServices& operator=(const RegisteredServices&) = delete;

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::FakeContainer container;
};

// The main window over the real router and navigation, its screens fed by the container's fakes.
struct Window : RegisteredServices, test::MainWindowFixture {
    Window() : MainWindowFixture(false, container)
    {
        container.routerReal = router;
        controller->showWindow();
        settle();
    }
    void settle()
    {
        scheduler->advanceBy(1s);
        QCoreApplication::sendPostedEvents();
        scheduler->advanceBy(1ms);
    }
    std::shared_ptr<kit::ViewController> top() const
    {
        return controller->mainViewController()->navigationController()->topViewController();
    }
    void back()
    {
        QTest::mouseClick(window().findChild<QAbstractButton*>("backButton"), Qt::LeftButton);
        settle();
    }
    test::FakeRepository& repository() { return *container.repositoryFake; }
};

Image picture(const QString& id)
{
    return Image(id, {}, Image::Palette{QStringLiteral("#204060"), QStringLiteral("#c0d0e0")});
}

PreviewSegment segment(const QString& id, SegmentType type)
{
    return PreviewSegment(id, id.toUpper(), std::nullopt, type, std::nullopt, picture(id + "-thumb"));
}

// The part of `view` that its ancestors up to the window let show, in its own coordinates.
QRect shownPart(const QWidget& view)
{
    QRect shown = view.rect();
    for (const QWidget* each = &view; !each->isWindow() && each->parentWidget(); each = each->parentWidget())
        shown &= each->parentWidget()->rect().translated(-view.mapTo(each->parentWidget(), QPoint()));
    return shown;
}

// Every item that the layout of a shown collection view puts where it shows is there, shown at its
// frame, with its picture and its title.
void expectEveryShownCellComplete(QWidget& screen, const char* stage)
{
    SCOPED_TRACE(stage);
    int collections = 0;
    auto all = screen.findChildren<kit::CollectionView*>();
    if (auto* itself = qobject_cast<kit::CollectionView*>(&screen))
        all.prepend(itself);
    for (auto* collection : all) {
        if (!collection->isVisible() || !collection->collectionViewLayout())
            continue;
        const QRect shown = shownPart(*collection);
        if (shown.isEmpty())
            continue;
        ++collections;
        for (const auto& attributes : collection->collectionViewLayout()->layoutAttributesForElements(shown)) {
            if (attributes.isHidden || !attributes.frame.intersects(shown))
                continue;
            const QString where = QStringLiteral("%1 (%2, %3)")
                                      .arg(collection->objectName())
                                      .arg(attributes.indexPath.section)
                                      .arg(attributes.indexPath.item);
            SCOPED_TRACE(where.toStdString());
            QWidget* view = nullptr;
            std::shared_ptr<kit::CollectionViewItem> item;
            if (attributes.category == kit::LayoutAttributes::Category::Item) {
                item = collection->item(attributes.indexPath);
                view = item ? item->view() : nullptr;
            } else {
                view = collection->supplementaryView(attributes.representedElementKind, attributes.indexPath);
            }
            ASSERT_NE(view, nullptr) << "no view where the layout puts one";
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(view->geometry(), attributes.frame.toRect());
            if (!item)
                continue;
            if (item->imageView()) {
                EXPECT_FALSE(item->imageView()->image().isNull()) << "no picture";
            }
            if (item->textField()) {
                EXPECT_FALSE(item->textField()->stringValue().isEmpty()) << "no title";
            }
        }
    }
    EXPECT_GT(collections, 0) << "nothing shows";
}

} // namespace

TEST(ReturningScreens, ExploreAndTheCategoryShowEveryCellAfterBackFromACollection)
{
    Window window;
    window.repository().sectionEvents.onNext(rx::Event<std::vector<Section>>::next({
        Section("featured", Section::Style::carousel, QStringLiteral("Featured"), std::nullopt, 0, std::nullopt,
                {segment("mountains", SegmentType::collection), segment("lights", SegmentType::collection)}),
        Section("categories", Section::Style::circular, QStringLiteral("Categories"), std::nullopt, 1, std::nullopt,
                {segment("nature", SegmentType::category), segment("cities", SegmentType::category),
                 segment("abstract", SegmentType::category)}),
    }));
    window.settle();
    expectEveryShownCellComplete(*window.top()->view(), "explore");

    window.router->moveNext().onNext(Route::category("nature"));
    window.settle();
    window.repository().categoryEvents.onNext(rx::Event<Category>::next(
        Category(segment("nature", SegmentType::category),
                 {segment("mountains", SegmentType::collection), segment("forests", SegmentType::collection)})));
    window.settle();
    expectEveryShownCellComplete(*window.top()->view(), "category");

    window.router->moveNext().onNext(Route::collection("mountains"));
    window.settle();
    window.back();
    EXPECT_EQ(window.routes.back(), Route::category("nature"));
    expectEveryShownCellComplete(*window.top()->view(), "category after back");
    window.back();
    EXPECT_EQ(window.routes.back(), Route::explore());
    expectEveryShownCellComplete(*window.top()->view(), "explore after back");
}

TEST(ReturningScreens, FavoritesShowEveryCellAndTheHeaderAfterASearchCloses)
{
    Window window;
    window.container.preferences()->setToken(QStringLiteral("t"));
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::favorites());
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
        {Collection(segment("lights", SegmentType::collection), {picture("l1")}),
         Collection(segment("rooftops", SegmentType::collection), {picture("r1")})}));
    window.settle();
    expectEveryShownCellComplete(*window.top()->view(), "favorites");

    QTest::mouseClick(&window.editor(), Qt::LeftButton);
    QTest::keyClicks(&window.editor(), "night");
    window.settle();
    ASSERT_TRUE(window.routes.back().is(Route::Kind::search));
    QTest::mouseClick(window.window().findChild<QAbstractButton*>("backButton"), Qt::LeftButton);
    EXPECT_EQ(window.routes.back(), Route::favorites());
    // The favourites come again while the screen slides in, as the repository answers the
    // refresh its appearance asks for.
    window.scheduler->advanceBy(100ms);
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
        {Collection(segment("lights", SegmentType::collection), {picture("l1")}),
         Collection(segment("rooftops", SegmentType::collection), {picture("r1")})}));
    window.settle();
    expectEveryShownCellComplete(*window.top()->view(), "favorites after the search");
}

TEST(ReturningScreens, ThePreviewsTagsShowAfterTheSearchOfOneCloses)
{
    Window window;
    window.router->moveNext().onNext(Route::image(QStringLiteral("i1"), QStringLiteral("c")));
    window.settle();
    test::deliver(window.container, test::previewCollection(3));
    window.settle();
    window.container.queueFake->existsSubject.onNext(false);
    window.settle();
    QWidget& preview = *window.top()->view();
    QTest::mouseClick(preview.findChild<QWidget*>("metaInfoButton"), Qt::LeftButton);
    window.settle();
    auto* tags = preview.findChild<kit::CollectionView*>("tagsCollectionView");
    ASSERT_NE(tags, nullptr);
    expectEveryShownCellComplete(*tags, "tags");
    ASSERT_NE(tags->item({0, 1}), nullptr);

    QTest::mouseClick(tags, Qt::LeftButton, {}, tags->item({0, 1})->view()->geometry().center());
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::search(QStringLiteral("sky"), true));
    window.back();
    EXPECT_EQ(window.top()->view(), &preview);
    expectEveryShownCellComplete(*tags, "tags after the search");
}
