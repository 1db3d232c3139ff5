/*
 * Shows the collection, category, category list, section and home screens in a window and checks
 * what a user would see, hear or reach there. A test pushes an entity or a state into a subject of
 * the fakes, advances their virtual clock, lets Qt process its events, and then reads the widgets
 * or the routes the router recorded. One fixture builds the collection controller from its own
 * view model, which also gives access to the popup. The other goes through ControllerFactory and
 * so has to install the fakes in the global ExploreServices provider for as long as it lives. The
 * later tests measure text contrast over the sample pictures and the fit of the grid at several
 * widths.
 */
#include "Compendo/RollPopupViewModel.h"
#include "Compendo/StartCompendo.h"
#include "ExploreFixture.h"
#include "Rivulo/StartRivulo.h"
#include "Tolvek/Color.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "Rivulo/TooltipViewController.h"
#include "kit/Popover.h"
#include "kit/SharingServicePicker.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "navigation/ControllerFactory.h"
#include "screens/explore/CategoryListViewController.h"
#include "screens/explore/CategoryViewController.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/ExploreSectionViewController.h"
#include "screens/explore/CategoryCollectionViewHeader.h"
#include "screens/explore/CollectionCollectionViewHeader.h"
#include "support/CutWidgets.h"
#include "support/PictureContrast.h"
#include "support/SampleEntities.h"

#include <QAccessible>
#include <QApplication>
#include <functional>
#include <QTest>
#include <QStyle>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// Holds one collection screen built directly, without the factory or the global provider. Pass
// false to start offline; a test can change that later through fakes.reachability.
struct CollectionShown {
    explicit CollectionShown(bool reachable = true) : fakes(reachable)
    {
        test::startFrameworks();
        window.setContentViewController(controller);
        window.show();
        settle();
    }
    // The three steps depend on their order: virtual time delivers what is scheduled, Qt's queue
    // then handles what that posted, and the forced layout last makes the cells and headers match
    // the new data. Reading a widget without this can show the previous state.
    void settle(std::chrono::milliseconds time = 1ms)
    {
        fakes.scheduler->advanceBy(time);
        QApplication::processEvents();
        controller->collectionView()->layoutSubtreeIfNeeded();
    }
    void deliver(const Collection& collection)
    {
        fakes.repository->collectionEvents.onNext(rx::Event<Collection>::next(collection));
        settle();
    }
    // Looks the header up anew and dereferences it unchecked, so one must already exist. The
    // settle in the constructor has to be enough for that, since one test takes the header before
    // any collection is delivered and goes on using the same reference afterwards.
    CollectionCollectionViewHeader& header() const
    {
        return *controller->view()->findChild<CollectionCollectionViewHeader*>();
    }
    // Subscribes and disposes at once, so it sees only what the driver hands over on subscription,
    // which is the current message. The result is nullopt both when the message is empty and when
    // nothing was handed over.
    std::optional<QString> popupMessage()
    {
        std::optional<QString> message;
        controller->popupViewModel()->message().drive([&](const std::optional<QString>& text) { message = text; }).dispose();
        return message;
    }

    // Declaration order matters: the model takes its services from the fakes and the controller
    // takes the model. Destruction runs the other way, so the window goes first and the fakes
    // last.
    test::ExploreFakes fakes;
    std::shared_ptr<CollectionViewModel> model = std::make_shared<CollectionViewModel>(QStringLiteral("c"), fakes.services());
    std::shared_ptr<CollectionViewController> controller = std::make_shared<CollectionViewController>(model);
    kit::Window window{QRect(0, 0, 1200, 800), kit::Window::Borderless};
};

// Opens a route's screen through the program's factory, its view models on the fakes.
struct RouteShown {
    explicit RouteShown(const Route& route, std::shared_ptr<const Fotrel> fotrel = nullptr)
    {
        test::startFrameworks();
        // The fotrel has to be in the fakes before services() runs in the next statement, because
        // the provider captures that one result and returns it on each request. The provider in
        // turn has to be set before create(), which builds the screen from it.
        fakes.fotrel = std::move(fotrel);
        ExploreServices::setProvider([services = fakes.services()] { return services; });
        controller = ControllerFactory().create(route);
        window.setContentViewController(controller);
        window.show();
        fakes.scheduler->advanceBy(1ms);
    }
    // The provider is global, so it is emptied here, before the members are destroyed; otherwise a
    // later screen could be given the services of fakes that are gone. For the same reason two of
    // these must not overlap, as the first to end would clear the provider of the other.
    ~RouteShown() { ExploreServices::setProvider({}); }
    void settle()
    {
        fakes.scheduler->advanceBy(1ms);
        QApplication::processEvents();
        // The controller is known only by its base type, so the grid is searched for among the
        // view's children, and a screen without one just skips the layout.
        if (auto* view = controller->view()->findChild<kit::CollectionView*>())
            view->layoutSubtreeIfNeeded();
    }

    test::ExploreFakes fakes;
    // Stays null until the constructor body has set the provider, so it cannot be given an
    // initialiser here as in CollectionShown.
    std::shared_ptr<kit::ViewController> controller;
    kit::Window window{QRect(0, 0, 1200, 800), kit::Window::Borderless};
};

} // namespace

// The first status, full, is the state found on opening and gives no message. The step from full
// to half gives none either; only the step to null sets the text.
TEST(CollectionScreen, ThePopupTellsOfLaterRollChangesOnly)
{
    CollectionShown screen;
    screen.deliver(test::collection(QStringLiteral("c"), 3, QStringLiteral("slug")));
    screen.fakes.queue->statusSubject.onNext(Existence::full);
    screen.settle();
    EXPECT_EQ(screen.popupMessage(), std::nullopt);
    screen.fakes.queue->statusSubject.onNext(Existence::half);
    screen.settle();
    EXPECT_EQ(screen.popupMessage(), std::nullopt);
    screen.fakes.queue->statusSubject.onNext(Existence::null);
    screen.settle();
    EXPECT_EQ(screen.popupMessage(), QStringLiteral("Not in Roll"));
    std::optional<QString> title;
    // Read in the same way as popupMessage(): subscribe, take the current value, dispose. The
    // sample collection's title equals its id, hence "c".
    screen.controller->popupViewModel()->title().drive([&](const std::optional<QString>& text) { title = text; }).dispose();
    EXPECT_EQ(title, QStringLiteral("c"));
}

TEST(CollectionScreen, HeaderFollowsTheModelTheFavouriteAndReachability)
{
    // Starts offline, so the disabled buttons below come from reachability and not from an empty
    // collection, which has two images here.
    CollectionShown screen(false);
    auto& header = screen.header();
    screen.deliver(test::collection(QStringLiteral("c"), 2));
    EXPECT_EQ(header.titleLabel()->stringValue(), QStringLiteral("c"));
    EXPECT_FALSE(header.queueButton()->isEnabled());
    EXPECT_FALSE(header.favoriteButton()->isEnabled());
    EXPECT_FALSE(header.shareButton()->isEnabled());

    screen.fakes.repository->collectionLiked.onNext(true);
    screen.settle();
    EXPECT_EQ(header.favoriteButton()->backgroundColor(), gold());
    QColor goldSecond = gold();
    // The highlighted colour is the same gold at 0.8 opacity, so the expected value is derived
    // from gold() and follows it if that colour changes.
    goldSecond.setAlphaF(0.8f);
    EXPECT_EQ(header.favoriteButton()->highlightedBackgroundColor(), goldSecond);

    // Going online enables the Roll and favourite buttons without a new delivery. The share button
    // is left out because this collection has no slug.
    screen.fakes.reachability->setReachable(true);
    screen.settle();
    EXPECT_TRUE(header.queueButton()->isEnabled());
    EXPECT_TRUE(header.favoriteButton()->isEnabled());

    // A header is reused for other content, so it must drop the old title and return both button
    // backgrounds to full transparency, alpha 0, even though the favourite was gold a moment ago.
    header.prepareForReuse();
    EXPECT_EQ(header.titleLabel()->stringValue(), QString());
    EXPECT_EQ(header.queueButton()->backgroundColor().alpha(), 0);
    EXPECT_EQ(header.favoriteButton()->backgroundColor().alpha(), 0);
}

TEST(CollectionScreen, OfflineAndEmptyThePlaceholderCoversThePopup)
{
    CollectionShown screen(false);
    // Both conditions are needed for the placeholder: the screen is offline and the delivered
    // collection has no images.
    screen.deliver(test::collection(QStringLiteral("c"), 0));
    auto* placeholder = screen.controller->view()->findChild<EmptyViewPlaceholder*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_EQ(placeholder->mode(), EmptyViewPlaceholder::Mode::collection);
    // Qt draws sibling widgets in the order of the children list, so the last child lies on top.
    // Being last puts the placeholder above the popup and everything else in this view; adding a
    // child after it would break that.
    const auto children = screen.controller->view()->children();
    EXPECT_EQ(children.last(), placeholder);
}

TEST(CollectionScreen, CellsShareOnlyWithASlugAndAClickOpensThePreview)
{
    // Runs once without a slug and once with "s"; the share buttons of both the cell and the
    // header must follow it, while the preview opens either way.
    for (const std::optional<QString>& slug : {std::optional<QString>(), std::optional<QString>(QStringLiteral("s"))}) {
        CollectionShown screen;
        screen.deliver(test::collection(QStringLiteral("c"), 3, slug));
        // The path is section 0, item 1, the second of three images. Images are numbered from
        // zero, so the route below names c-img1.
        auto cell = std::dynamic_pointer_cast<RectangularImageGridComponent>(screen.controller->collectionView()->item({0, 1}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->shareButton()->isOn(), slug.has_value());
        EXPECT_EQ(screen.header().shareButton()->isEnabled(), slug.has_value());
        // Calls the selection handler directly instead of sending a mouse click, so this checks
        // the handler and the route but not the hit testing. The route carries the image id first
        // and the collection id second.
        screen.controller->didSelectItemsAt(*screen.controller->collectionView(), {{0, 1}});
        screen.settle();
        EXPECT_EQ(screen.fakes.router->nextRoutes, QList<Route>{Route::image(QStringLiteral("c-img1"), QStringLiteral("c"))});
    }
}

TEST(ScreensByRoute, CategoryListCategoryAndSectionOpenAndNavigate)
{
    {
        // Each screen gets its own block so that its destructor clears the global provider before
        // the next one sets it.
        RouteShown screen(Route::categories());
        auto* list = dynamic_cast<CategoryListViewController*>(screen.controller.get());
        ASSERT_NE(list, nullptr);
        screen.fakes.repository->categoryListEvents.onNext(rx::Event<std::vector<PreviewSegment>>::next(
            {test::segment("k1", SegmentType::category), test::segment("k2", SegmentType::category),
             test::segment("k3", SegmentType::category)}));
        screen.settle();
        // Item 2 is the third category, so the router must receive k3 and nothing else.
        list->didSelectItemsAt(*list->collectionView(), {{0, 2}});
        EXPECT_EQ(screen.fakes.router->nextRoutes, QList<Route>{Route::category(QStringLiteral("k3"))});
        EXPECT_EQ(screen.controller->view()->findChild<EmptyViewPlaceholder*>(), nullptr);
    }
    {
        RouteShown screen(Route::category(QStringLiteral("k")));
        auto* category = dynamic_cast<CategoryViewController*>(screen.controller.get());
        ASSERT_NE(category, nullptr);
        // The third argument of segment() is the slug, absent here, and the fourth the title. A
        // title that differs from the id "k" shows that the header uses the title.
        screen.fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(
            Category(test::segment("k", SegmentType::category, std::nullopt, QStringLiteral("Nature")), {test::segment("c1")})));
        screen.settle();
        EXPECT_EQ(category->header()->titleLabel()->stringValue(), QStringLiteral("Nature"));
        category->didSelectItemsAt(*category->collectionView(), {{0, 0}});
        EXPECT_EQ(screen.fakes.router->nextRoutes, QList<Route>{Route::collection(QStringLiteral("c1"))});
    }
    {
        RouteShown screen(Route::section(QStringLiteral("s")));
        auto* section = dynamic_cast<ExploreSectionViewController*>(screen.controller.get());
        ASSERT_NE(section, nullptr);
        screen.fakes.repository->sectionByIdEvents.onNext(rx::Event<Section>::next(
            test::section("s", Section::Style::circular, {test::segment("a"), test::segment("b")}, QStringLiteral("Picks"))));
        screen.settle();
        ASSERT_EQ(section->collectionView()->numberOfItems(0), 2);
        const auto item = section->collectionView()->item({0, 1});
        ASSERT_NE(item, nullptr);
        // The reuse identifier depends on the section's style, so this shows that the circular
        // cell was chosen. The text is "b" because a segment made without a title shows its id.
        EXPECT_EQ(item->reuseIdentifier(), ExploreSectionViewController::identifier(Section::Style::circular));
        EXPECT_EQ(item->textField()->stringValue(), QStringLiteral("b"));
        auto* header = section->collectionView()->supplementaryView(kit::elementKindSectionHeader, {0, 0});
        ASSERT_NE(header, nullptr);
        // The header is 250 high and as wide as the grid, whatever width the window gives it.
        EXPECT_EQ(header->height(), 250);
        EXPECT_EQ(header->width(), section->collectionView()->width());
    }
}

TEST(CollectionScreen, TheShareButtonOpensThePickerOnThePress)
{
    CollectionShown screen;
    screen.deliver(test::collection(QStringLiteral("c"), 1, QStringLiteral("slug")));
    TooltipButton* share = screen.header().shareButton();
    ASSERT_TRUE(share->isEnabled());
    // Only the press is sent before the checks, so a button that acted on release would fail them.
    // The picker is then closed before the release completes the click.
    QTest::mousePress(share, Qt::LeftButton, {}, share->rect().center());
    screen.settle();
    auto* picker = share->findChild<kit::SharingServicePicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isShown());
    picker->close();
    QTest::mouseRelease(share, Qt::LeftButton, {}, share->rect().center());
}

TEST(CollectionScreen, TooltipsFollowTheRollAndFavouriteStates)
{
    CollectionShown screen;
    screen.window.makeKeyAndOrderFront();
    // Hovering is tested with the window active, and activation depends on the window system, so
    // this waits in real time and stops the test if it does not happen.
    ASSERT_TRUE(test::waitUntil([&] { return screen.window.isActiveWindow(); }));
    screen.deliver(test::collection(QStringLiteral("c"), 1, QStringLiteral("slug")));
    screen.fakes.queue->statusSubject.onNext(Existence::half);
    screen.settle();
    // Returns the tooltip text a button shows when hovered, or an empty string if it has no
    // popover or the popover holds something else. The pointer first goes to the corner, so that
    // it leaves the previous button and enters this one afresh. Events are sent to the native
    // window, which is why the button's centre is mapped to window coordinates.
    const auto tooltipOf = [&](QWidget* button) {
        QTest::mouseMove(screen.window.windowHandle(), QPoint(1, 1));
        screen.settle();
        QTest::mouseMove(screen.window.windowHandle(), button->mapTo(button->window(), button->rect().center()));
        // Advances virtual time by 600 ms, so a tooltip with a shorter delay is shown without the
        // test really waiting.
        screen.settle(600ms);
        auto* popover = button->findChild<kit::Popover*>();
        auto tooltip = popover ? std::dynamic_pointer_cast<TooltipViewController>(popover->contentViewController()) : nullptr;
        return tooltip ? tooltip->infoString() : QString();
    };
    auto& header = screen.header();
    // The status is half, and a collection partly in the Roll already offers removal.
    EXPECT_EQ(tooltipOf(header.queueButton()), QStringLiteral("Remove from Roll"));
    EXPECT_EQ(tooltipOf(header.favoriteButton()), QStringLiteral("Add to Favorites"));
    EXPECT_EQ(tooltipOf(header.shareButton()), QStringLiteral("Sharing"));
    auto cell = std::dynamic_pointer_cast<RectangularImageGridComponent>(screen.controller->collectionView()->item({0, 0}));
    ASSERT_NE(cell, nullptr);
    // A cell follows existsSubject, the state of single images, and not the statusSubject that
    // drives the header.
    screen.fakes.queue->existsSubject.onNext(false);
    screen.settle();
    EXPECT_EQ(tooltipOf(cell->queueButton()), QStringLiteral("Add to Roll"));
}

// A reader tells the pictures apart by their titles, and a picture's own buttons from the
// collection's by the picture they name; sharing is read as the action it is.
TEST(CollectionScreen, PicturesAndTheirButtonsAreNamedByTheirTitles)
{
    CollectionShown screen;
    screen.deliver(test::collection(QStringLiteral("c"), 2, QStringLiteral("slug")));
    // Sets the state of the images only. No status of the whole collection is sent, and in that
    // state the header's button reads "Remove from Roll" below.
    screen.fakes.queue->existsSubject.onNext(false);
    screen.settle();
    // Asks Qt for the accessible name, the text a screen reader speaks. Each view passed must have
    // an accessible interface, since the result is used unchecked.
    const auto heard = [](QWidget* view) { return QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name); };
    auto cell = std::dynamic_pointer_cast<RectangularImageGridComponent>(screen.controller->collectionView()->item({0, 1}));
    ASSERT_NE(cell, nullptr);
    auto& header = screen.header();
    struct Case {
        QWidget* view;
        const char* name;
    };
    for (const Case& c : {Case{cell->view(), "c-img1"}, Case{cell->queueButton(), "Add c-img1 to the Roll"},
                          Case{cell->favoriteButton(), "Add c-img1 to Favorites"}, Case{cell->shareButton(), "Share c-img1"},
                          Case{header.queueButton(), "Remove from Roll"}, Case{header.favoriteButton(), "Add to Favorites"},
                          Case{header.shareButton(), "Share"}})
        EXPECT_EQ(heard(c.view), QLatin1String(c.name));
}

TEST(ScreensByRoute, HeaderTitlesOfTheSampleCatalogueReadOverTheirPictures)
{
    const test::SampleEntities sample;
    for (const char* id : {"cat-nature", "cat-cities", "cat-abstract"}) {
        SCOPED_TRACE(id);
        // No fotrel is passed here; the picture is handed to the contrast check as an argument
        // instead.
        RouteShown screen(Route::category(QString::fromLatin1(id)));
        // The main window's content on a 1366 x 768 screen.
        screen.window.setFrame(QRect(0, 0, 1200, 677));
        const Category category = sample.category(QString::fromLatin1(id));
        screen.fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(category));
        screen.settle();
        auto* header = screen.controller->view()->findChild<CategoryCollectionViewHeader*>();
        ASSERT_NE(header, nullptr);
        // Asserted because the thumbnail is dereferenced next. The null check after it stops the
        // test when the sample picture cannot be read, as a contrast against no picture would mean
        // nothing.
        ASSERT_TRUE(category.thumbnail());
        const QImage picture = sample.picture(*category.thumbnail());
        ASSERT_FALSE(picture.isNull());
        // The lowest contrast found counts, not the average, so one bright patch behind a letter
        // is enough to fail. Title and caption must both reach 4.5.
        EXPECT_GE(test::lowestContrastBehind(*screen.controller->view(), *header->titleLabel(), picture), 4.5);
        EXPECT_GE(test::lowestContrastBehind(*screen.controller->view(), *header->subtitleLabel(), picture), 4.5) << "the caption";
    }
    // The same check for collection headers, of which only the title is measured.
    for (const char* id : {"cln-mountain-mornings", "cln-quiet-forests", "cln-night-lights", "cln-rooftops",
                           "cln-soft-gradients", "cln-bold-shapes"}) {
        SCOPED_TRACE(id);
        RouteShown screen(Route::collection(QString::fromLatin1(id)));
        screen.window.setFrame(QRect(0, 0, 1200, 677));
        const Collection collection = sample.collection(QString::fromLatin1(id));
        screen.fakes.repository->collectionEvents.onNext(rx::Event<Collection>::next(collection));
        screen.settle();
        auto* header = screen.controller->view()->findChild<CollectionCollectionViewHeader*>();
        ASSERT_NE(header, nullptr);
        ASSERT_TRUE(collection.thumbnail());
        EXPECT_GE(test::lowestContrastBehind(*screen.controller->view(), *header->titleLabel(), sample.picture(*collection.thumbnail())), 4.5);
    }
}

TEST(ScreensByRoute, GridCaptionsOfTheSampleCatalogueReadOverTheCategoryPictures)
{
    const test::SampleEntities sample;
    // The main window's content on 1366 x 768 and 1440 x 900 screens.
    for (const QSize content : {QSize(1200, 677), QSize(1274, 809)}) {
        for (const char* id : {"cat-nature", "cat-cities", "cat-abstract"}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 x %3").arg(QLatin1String(id)).arg(content.width()).arg(content.height()).toStdString());
            // Unlike the header test, this one passes the sample's fotrel and measures what is on
            // screen, so the check below needs no picture argument.
            RouteShown screen(Route::category(QString::fromLatin1(id)), sample.fotrel());
            screen.window.setFrame(QRect(QPoint(), content));
            const Category category = sample.category(QString::fromLatin1(id));
            screen.fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(category));
            screen.settle();
            // The first settle ends with the layout that makes the cells, so whatever those cells
            // schedule or post is handled only by a second one.
            screen.settle();
            auto* grid = screen.controller->view()->findChild<kit::CollectionView*>();
            ASSERT_NE(grid, nullptr);
            // Ensures that the loop below covers each collection of the category and does not pass
            // because cells are absent.
            ASSERT_EQ(grid->numberOfItems(0), int(category.collections().size()));
            // With no other control in this window the first card has the keyboard; its ring
            // lies along the card's edge, across the caption's box but not its letters.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            // Lets the loss of focus take effect, so that the ring is gone before the captions are
            // measured.
            screen.settle();
            for (int index = 0; index < grid->numberOfItems(0); ++index) {
                const auto cell = grid->item({0, index});
                ASSERT_NE(cell, nullptr);
                kit::TextField* caption = cell->textField();
                ASSERT_NE(caption, nullptr);
                // isVisibleTo() asks whether the caption is hidden anywhere between itself and the
                // controller's view. A hidden caption would make the contrast figure meaningless.
                ASSERT_TRUE(caption->isVisibleTo(screen.controller->view()));
                EXPECT_GE(test::lowestContrastOnScreen(*screen.controller->view(), *caption), 4.5) << caption->stringValue().toStdString();
            }
        }
    }
}


TEST(ScreensByRoute, AtEachWindowWidthEveryCellAndHeaderLiesWholeWithinTheWidth)
{
    const test::SampleEntities sample;
    std::vector<PreviewSegment> categories;
    for (int index = 0; index < 7; ++index)
        categories.push_back(test::segment(QStringLiteral("k%1").arg(index), SegmentType::category));
    std::vector<PreviewSegment> collections;
    for (int index = 0; index < 7; ++index)
        collections.push_back(test::segment(QStringLiteral("c%1").arg(index)));
    // Pairs a route with the way to feed it, since each kind of page listens to a subject of a
    // different type. The functions capture the sample and the two vectors by reference, so these
    // must outlive the pages.
    struct Page {
        const char* name;
        Route route;
        std::function<void(test::ExploreFakes&)> deliver;
    };
    const Page pages[] = {
        {"a collection", Route::collection(QStringLiteral("cln-mountain-mornings")),
         [&](test::ExploreFakes& fakes) {
             fakes.repository->collectionEvents.onNext(
                 rx::Event<Collection>::next(sample.collection(QStringLiteral("cln-mountain-mornings"))));
         }},
        {"a category", Route::category(QStringLiteral("cat-nature")),
         [&](test::ExploreFakes& fakes) {
             fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(sample.category(QStringLiteral("cat-nature"))));
         }},
        {"the categories", Route::categories(),
         [&](test::ExploreFakes& fakes) {
             fakes.repository->categoryListEvents.onNext(rx::Event<std::vector<PreviewSegment>>::next(categories));
         }},
        {"Explore's home", Route::explore(),
         [&](test::ExploreFakes& fakes) {
             fakes.repository->sectionEvents.onNext(rx::Event<std::vector<Section>>::next(
                 {test::section("cir", Section::Style::circular, categories, QStringLiteral("Categories")),
                  test::section("rec", Section::Style::rectangular, collections, QStringLiteral("Picks")),
                  test::section("gri", Section::Style::grid, collections, QStringLiteral("More"))}));
         }},
    };
    // The main window's content at its designed width and on screens narrower than that, also
    // as wide as it is once a page longer than the window shows its scroll bar; tall enough that
    // every cell is made.
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (const int width : {1000, 800, 800 - scrollBar, 640, 640 - scrollBar}) {
        for (const Page& page : pages) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(page.name)).arg(width).toStdString());
            // A new screen for each pair of width and page, 20 in all, so no layout is carried
            // over from another width.
            RouteShown screen(page.route, sample.fotrel());
            screen.window.setFrame(QRect(0, 0, width, 4000));
            page.deliver(screen.fakes);
            screen.settle();
            // Needed again because the first settle only creates the cells in its last step.
            screen.settle();
            auto* grid = screen.controller->view()->findChild<kit::CollectionView*>();
            ASSERT_NE(grid, nullptr);
            // An empty grid would have nothing out of reach and pass for the wrong reason. The
            // section count is checked first because the next line asks for section 0.
            ASSERT_GT(grid->numberOfSections(), 0);
            ASSERT_GT(grid->numberOfItems(0), 0);
            // Returns one text per problem found, so a failure lists them all at once. Section
            // headers are included by naming their kind.
            const QStringList problems =
                test::unreachableInGrid(*screen.controller->view(), *grid, {kit::elementKindSectionHeader});
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}
