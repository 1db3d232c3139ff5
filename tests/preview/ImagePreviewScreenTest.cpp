/*
 * Runs the image preview's view, controller and view model together in a window and checks what a
 * user would see, hear or trigger. Input goes in as mouse clicks, key presses, new image ids or
 * new collections; results are read from widgets, from recorded routes and slide states, and from
 * the requests kept by fake services. Time is virtual, so nothing scheduled happens until a test
 * advances the clock, and a test loads a collection before it acts on the preview. Two tests fetch
 * served pictures, and these poll in real time while moving the virtual clock along.
 */
#include "Compendo/ComponentImageView.h"
#include "Compendo/RollPopupViewModel.h"
#include "PreviewFixture.h"
#include "../compendo/PictureServer.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "UI/Palette.h"
#include "UI/TooltipButton.h"
#include "animation/Engine.h"
#include "kit/ProgressIndicator.h"
#include "kit/StackView.h"
#include "kit/TextField.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"
#include "navigation/Route.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/preview/ImagePreviewView.h"
#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/ImagePreviewViewModel.h"
#include "screens/preview/SlideDirection.h"
#include "support/EventCount.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace velora {
namespace {

using ItemPtr = ImagePreviewViewModel::ItemPtr;
using Location = ImagePreviewItem::Location;

TEST(SlideDirection, FollowsTheLocationsAndIndexes)
{
    // Going from index 4 at the end to 0 at the start counts as a step to the right, and from 0 to
    // 4 as one to the left, although comparing indexes alone would say the opposite. In the other
    // rows a greater next index gives right, a smaller or equal one left.
    const struct {
        Location next;
        int nextIndex;
        Location previous;
        int previousIndex;
        SlideDirection direction;
    } cases[] = {
        {Location::start, 0, Location::end, 4, SlideDirection::right},
        {Location::start, 0, Location::middle, 1, SlideDirection::left},
        {Location::start, 0, Location::start, 0, SlideDirection::left},
        {Location::middle, 2, Location::middle, 1, SlideDirection::right},
        {Location::middle, 1, Location::end, 2, SlideDirection::left},
        {Location::end, 4, Location::start, 0, SlideDirection::left},
        {Location::end, 4, Location::middle, 3, SlideDirection::right},
        {Location::end, 3, Location::end, 4, SlideDirection::left},
    };
    for (const auto& each : cases)
        EXPECT_EQ(slideDirection(each.next, each.nextIndex, each.previous, each.previousIndex), each.direction)
            << each.nextIndex << " after " << each.previousIndex;
}

// A small preview in an 800 x 600 window on virtual time, over a fake container with one screen.
struct Screen {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    // Declared before the container, model and controller, so the virtual scheduler is in place
    // when they are built and stays until they are destroyed.
    rx::TestSchedulerScope scope{scheduler};
    test::FakeContainer container;
    std::shared_ptr<ImagePreviewViewModel> model;
    std::shared_ptr<ImagePreviewViewController> controller;
    kit::Window window{QRect(0, 0, 800, 600)};
    std::vector<Route> routes;
    std::vector<bool> animating;
    // Declared last and so destroyed first: the subscriptions it holds write to the vectors above
    // through this.
    rx::DisposeBag bag;

    explicit Screen(QList<ScreenSnapshot> screens = {ScreenSnapshot{11}}, QString id = QStringLiteral("i1"))
    {
        // The screens are set before the model is built, so it starts from this snapshot; tests
        // change them later through setScreens.
        container.screensFake->setSnapshot(std::move(screens));
        model = std::make_shared<ImagePreviewViewModel>(std::move(id), QStringLiteral("c"), ImagePreviewMode::small, container);
        controller = std::make_shared<ImagePreviewViewController>(model);
        // Feeds the id of each requested route back into the model. A key press thus goes from the
        // view through the model to the router and back, and the picture really changes.
        container.routerFake->nextRequests()
            .subscribe([this](const Route& route) {
                routes.push_back(route);
                // As the router's preview strategy does.
                model->imgId().onNext(route.id);
            })
            .disposed(bag);
        // Keeps the whole history of slide states, not just the last: {false, true, false} stands
        // for rest, one slide, and rest again.
        model->animatingPipe().out.subscribe([this](bool value) { animating.push_back(value); }).disposed(bag);
        window.setContentViewController(controller);
        window.show();
        // Work put on the scheduler while the window opens runs only once the clock moves.
        advance(1ms);
    }
    void advance(std::chrono::milliseconds time) { scheduler->advanceBy(time); }
    // Leaves the preview with a bound item whose Roll state is false, which is why the first click
    // on the add button in a test appends. The Roll state is sent again with every load.
    void load(const Collection& collection)
    {
        test::deliver(container, collection);
        advance(200ms);
        // The Roll state of the items now bound, as the player gives it on subscription.
        container.queueFake->existsSubject.onNext(false);
        advance(1ms);
    }
    template<class T = QWidget>
    T* find(const char* name) const
    {
        QWidget* root = controller->view();
        // findChild looks at descendants only, so the root's own name is compared first. A missing
        // name, or one on a widget of another type, gives nullptr.
        if (root->objectName() == QLatin1String(name))
            return qobject_cast<T*>(root);
        return root->findChild<T*>(QString::fromLatin1(name));
    }
    // This goes by the object tree, not by what the stack shows, so a button waiting for its
    // deferred deletion can still be counted. Tests flush those deletions before they count.
    QList<FlatButton*> screenButtons() const { return controller->view()->findChildren<FlatButton*>(QStringLiteral("screenButton")); }
    // Gives the screen ids in the order in which the desktop requests were made, so back() is the
    // latest click.
    std::vector<QString> setDesktops() const
    {
        std::vector<QString> screens;
        for (const auto& request : container.queueFake->setRequests)
            screens.push_back(request.screen);
        return screens;
    }
    // The three image views are ordered left, shown, right. A slide puts another view in the
    // middle, so ask again after one instead of keeping the reference.
    const ComponentImageView& shown() const { return *controller->imageViews()[1]; }
    std::vector<ItemPtr> items() const
    {
        std::vector<ItemPtr> list;
        // Relies on items() giving its latest value during the subscribe call. take(1) then ends
        // the subscription, so the lambda does not keep its reference to the local list.
        model->items().asObservable().take(1).subscribe([&](const std::vector<ItemPtr>& value) { list = value; });
        return list;
    }
    // Looks in the current items, so after a new collection it gives the new item of that id. An
    // unknown id gives nullptr, which the callers here do not expect.
    ItemPtr item(const QString& id) const
    {
        for (const auto& each : items())
            if (each->id() == id)
                return each;
        return nullptr;
    }
};

// Takes one preview through one, two, three, one and no screens, checking at each change that the
// buttons match the screens and that a click names the right one.
TEST(PreviewScreenButtons, OneScreenHasTheSingleButtonSeveralHaveNumberedOnes)
{
    Screen screen({ScreenSnapshot{11}});
    screen.load(test::previewCollection(3));
    auto* stack = screen.find<kit::StackView>("actionStackView");
    auto* single = screen.find<TooltipButton>("setDesktopButton");
    auto* caption = screen.find<kit::TextField>("actionTextLabel");
    EXPECT_EQ(stack->edgeInsets().left(), 5);
    EXPECT_TRUE(caption->isHidden());
    EXPECT_FALSE(single->isHidden());
    QTest::mouseClick(single, Qt::LeftButton);
    screen.advance(1ms);
    EXPECT_EQ(screen.setDesktops(), (std::vector<QString>{QStringLiteral("11")}));

    // The change arrives while the preview is open, so the buttons have to be rebuilt in place.
    screen.container.screensFake->setScreens({ScreenSnapshot{11}, ScreenSnapshot{22}});
    screen.advance(1ms);
    EXPECT_EQ(stack->edgeInsets().left(), 20);
    EXPECT_FALSE(caption->isHidden());
    EXPECT_TRUE(single->isHidden());
    auto buttons = screen.screenButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->title(), "1");
    EXPECT_EQ(buttons[1]->title(), "2");
    EXPECT_EQ(buttons[1]->parentWidget()->size(), QSize(32, 26));
    // Two subviews are there whatever the number of screens, and each numbered button adds one: 2
    // + 2 = 4. Back at one screen the count is 2 again.
    EXPECT_EQ(stack->arrangedSubviews().size(), 4);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    screen.advance(1ms);
    // The title is the position in the list, while the request carries the screen's own id: button
    // "2" asks for "22".
    EXPECT_EQ(screen.setDesktops().back(), "22");

    screen.container.screensFake->setScreens({ScreenSnapshot{11}, ScreenSnapshot{22}, ScreenSnapshot{33}});
    screen.advance(1ms);
    // The removed buttons reach nothing, even before they are deleted.
    const QPointer<FlatButton> removed = buttons[0];
    ASSERT_TRUE(removed);
    // Shown again so that the click is not lost merely because the widget is hidden; what matters
    // is that it makes no request.
    removed->show();
    QTest::mouseClick(removed, Qt::LeftButton);
    screen.advance(1ms);
    // Still the two requests for "11" and "22" from before.
    EXPECT_EQ(screen.setDesktops().size(), 2u);
    // Deferred deletions wait for an event loop, which the test does not run, so they are sent by
    // hand. The QPointer turns null once the button is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(removed);
    ASSERT_EQ(screen.screenButtons().size(), 3);
    EXPECT_EQ(screen.screenButtons()[2]->title(), "3");

    screen.container.screensFake->setScreens({ScreenSnapshot{44}});
    screen.advance(1ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.screenButtons().isEmpty());
    EXPECT_EQ(stack->arrangedSubviews().size(), 2);
    EXPECT_FALSE(single->isHidden());
    QTest::mouseClick(single, Qt::LeftButton);
    screen.advance(1ms);
    // The single button has to follow the screen now present, not the "11" it acted on at the
    // start.
    EXPECT_EQ(screen.setDesktops().back(), "44");
    EXPECT_EQ(screen.setDesktops().size(), 3u);

    screen.container.screensFake->setScreens({});
    screen.advance(1ms);
    // Without any screen the layout stays that of one screen, with the single button visible.
    EXPECT_FALSE(single->isHidden());
}

TEST(PreviewScreen, ASingleClickFadesTheControlsAndShowsTheBackButton)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    std::vector<bool> back;
    screen.container.appearanceReal->backVisibility().asObservable().subscribe([&](bool value) { back.push_back(value); }).disposed(screen.bag);
    auto* bar = screen.find("controlBar");
    auto* background = screen.find("background");
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(400, 200));
    // The first sample, at 350 ms, falls inside the fade, so a bar that jumps straight to hidden
    // would fail. The second, 400 ms later, is past its end.
    screen.advance(350ms);
    EXPECT_GT(kit::alphaValue(*bar), 0.0);
    EXPECT_LT(kit::alphaValue(*bar), 1.0);
    screen.advance(400ms);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*bar), 0.0);
    // Zero alpha alone would leave an invisible bar that still takes clicks, so it has to be
    // hidden as well.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(screen.find("metaInfoButtonContainer")->isHidden());
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(400, 200));
    screen.advance(800ms);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(kit::alphaValue(*bar), 1.0);
    // The first false is there from the start; true comes as the controls fade and false as they
    // return. Back button and controls are thus shown in turn.
    EXPECT_EQ(back, (std::vector<bool>{false, true, false}));
}

TEST(PreviewScreen, TheFirstItemIsLaidOutAndArrowsSlideToTheNeighbours)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    const auto views = screen.controller->imageViews();
    auto* container = screen.find("imageContainer");
    const int width = container->width();
    // With a width of zero all three expected positions would be the same and the geometry checks
    // would prove nothing.
    ASSERT_GT(width, 0);
    EXPECT_EQ(views[1]->geometry(), container->rect());
    EXPECT_EQ(views[0]->geometry(), container->rect().translated(-width, 0));
    EXPECT_EQ(views[2]->geometry(), container->rect().translated(width, 0));
    EXPECT_EQ(*views[1]->model(), screen.item("i1")->componentModel());
    EXPECT_EQ(*views[0]->model(), screen.item("i0")->componentModel());
    EXPECT_EQ(*views[2]->model(), screen.item("i2")->componentModel());
    // Laying out the first item is no slide: true has not been sent yet.
    EXPECT_EQ(screen.animating, (std::vector<bool>{false}));

    screen.find("background")->setFocus();
    QTest::keyClick(screen.find("background"), Qt::Key_Right);
    screen.advance(150ms);
    // The route is requested at the start of the slide, while the animation is still running.
    EXPECT_EQ(screen.routes, (std::vector<Route>{Route::image("i2", "c")}));
    EXPECT_EQ(screen.animating, (std::vector<bool>{false, true}));
    screen.advance(1s);
    EXPECT_EQ(screen.animating, (std::vector<bool>{false, true, false}));
    const auto after = screen.controller->imageViews();
    // The views move along by one place: the one shown becomes the left neighbour and the right
    // one becomes the shown one. The right place gets a new view, not the old left one.
    EXPECT_EQ(after[0], views[1]);
    EXPECT_EQ(after[1], views[2]);
    EXPECT_NE(after[2], views[0]);
    EXPECT_EQ(after[1]->geometry(), container->rect());
    EXPECT_EQ(after[2]->geometry(), container->rect().translated(container->width(), 0));
    // From i2, the last of three, the right neighbour wraps round to i0.
    EXPECT_EQ(*after[2]->model(), screen.item("i0")->componentModel());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The view that slid out is deleted later, so the count is three only after the flush above.
    EXPECT_EQ(container->findChildren<ComponentImageView*>().size(), 3);
}

// Three pictures of plain colours, served for real, in a collection the screen shows.
void loadServedPictures(Screen& screen, test::PictureServer& pictures)
{
    // Put in place before the collection is delivered, so that the pictures requested from then on
    // come from the server.
    screen.container.fotrelFake = pictures.manager;
    std::vector<Image> images;
    // The names i0 to i2 match the default id i1 of Screen, so the middle picture is shown with
    // one on either side.
    for (int n = 0; n < 3; ++n)
        images.push_back(pictures.serve(QStringLiteral("i%1").arg(n), QColor(40 * n, 80, 160)));
    screen.load(Collection(PreviewSegment(QStringLiteral("c"), QStringLiteral("Sea"), QStringLiteral("sea"), SegmentType::collection),
                           std::move(images)));
}

// The picture is loaded cut to the view's shape and drawn over the whole view, so a picture of
// another shape than the view's is drawn out of proportion.
TEST(PreviewScreen, AfterAWindowResizeThePictureHasTheShapeOfItsView)
{
    // Declared before the screen so that it outlives it, as the screen's container uses its
    // manager.
    test::PictureServer pictures;
    Screen screen;
    loadServedPictures(screen, pictures);
    const auto& view = screen.shown();
    const auto pictureSize = [&] {
        const QIcon icon = view.image();
        // An icon without sizes gives an empty QSize, which does not match the size of a laid out
        // view, so polling goes on.
        return icon.isNull() ? QSize() : icon.availableSizes().value(0);
    };
    // Loading takes real time while its results are handed on in virtual time, so each poll also
    // moves the clock by 1 ms.
    const auto fitsTheView = [&] {
        screen.advance(1ms);
        return pictureSize() == view.size();
    };
    ASSERT_TRUE(test::waitUntil(fitsTheView)) << pictureSize().width() << "x" << pictureSize().height();

    // The window goes from 4:3 to 12:5 and then to a square, so a picture kept from the size
    // before would have the wrong shape each time.
    for (const QRect frame : {QRect(0, 0, 1200, 500), QRect(0, 0, 700, 700)}) {
        const QSize before = view.size();
        screen.window.setFrame(frame);
        // Until the new layout arrives, the old picture still fits the old view and the check
        // below would pass too early.
        ASSERT_TRUE(test::waitUntil([&] { return view.size() != before; }, std::chrono::seconds(3)));
        EXPECT_FALSE(view.image().isNull()) << "the picture stays until the one of the new size comes";
        EXPECT_TRUE(test::waitUntil(fitsTheView, std::chrono::seconds(3)))
            << "view " << view.width() << "x" << view.height() << ", picture " << pictureSize().width() << "x"
            << pictureSize().height();
    }
}

// The spinner turns under the pictures for as long as the preview is open. Once an opaque
// picture covers it, its turns show nowhere and must not have the window drawn again, which
// costs a good part of a core where the window is composed by software GL; without the picture
// it shows.
TEST(PreviewScreen, TheSpinnerTurnsUnseenUnderAShownPicture)
{
    test::PictureServer pictures;
    Screen screen;
    loadServedPictures(screen, pictures);
    // The cast is for setImage further down, which takes the picture away; shown() gives a const
    // view.
    auto& view = const_cast<ComponentImageView&>(screen.shown());
    // The neighbours' pictures too: one coming in later is drawn, and work still running at the
    // end would outlive the application.
    const auto views = screen.find("imageContainer")->findChildren<ComponentImageView*>();
    ASSERT_TRUE(test::waitUntil([&] {
        screen.advance(1ms);
        return std::all_of(views.begin(), views.end(), [](const ComponentImageView* v) { return !v->image().isNull(); });
    }));
    auto* spinner = screen.find<kit::ProgressIndicator>("activityIndicator");
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(spinner->isAnimating());
    // The spinner has to lie wholly inside the picture, or a part left uncovered would rightly be
    // drawn.
    ASSERT_TRUE(view.geometry().contains(spinner->geometry()));
    // Twelve steps of 100 ms, with events processed after each one. In a single long step, the
    // redraws of several turns could merge into one and the counts would mean little.
    const auto turnForASecond = [&] {
        for (int tick = 0; tick < 12; ++tick) {
            screen.advance(100ms);
            QCoreApplication::processEvents();
        }
    };
    // What the opening itself still draws is drawn first.
    turnForASecond();
    // Counting starts only now, after a first round has used up the drawing left from the opening
    // and the loading.
    test::EventCount paints(QEvent::Paint, {spinner, &view});
    test::EventCount redraws(QEvent::UpdateRequest, {&screen.window, screen.window.windowHandle()});
    const int phase = spinner->phase();
    turnForASecond();
    // Guards the two zero counts below, which a spinner that had simply stopped would give as
    // well.
    EXPECT_NE(spinner->phase(), phase) << "it still turns";
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(redraws.count, 0);

    // Uncovers the spinner without any other change, so the redraws that follow show that the
    // counter works and that its turns do reach the window.
    view.setImage(QIcon());
    turnForASecond();
    // Ten for twelve steps leaves room for a step or two without a redraw of its own.
    EXPECT_GE(redraws.count, 10) << "without the picture every turn shows";
}

TEST(PreviewScreen, OnlyTheLastOfQuickChangesIsShown)
{
    Screen screen;
    screen.load(test::previewCollection(4));
    // The ids come at 0, 30 and 60 ms, and the single true in the history shows that they end in
    // one slide, from i1 to i0. Had i2 started a slide at once, the later ids would have been
    // dropped.
    for (const char* id : {"i2", "i3", "i0"}) {
        screen.model->imgId().onNext(QString::fromLatin1(id));
        screen.advance(30ms);
    }
    screen.advance(2s);
    EXPECT_EQ(*screen.shown().model(), screen.item("i0")->componentModel());
    EXPECT_EQ(screen.animating, (std::vector<bool>{false, true, false}));
}

TEST(PreviewScreen, SharingNeedsACollectionSlug)
{
    // One pass with a slug and one without; each has a screen of its own, so no state carries
    // over.
    for (const auto& slug : {std::optional<QString>(QStringLiteral("sea")), std::optional<QString>()}) {
        Screen screen;
        screen.load(test::previewCollection(2, slug));
        EXPECT_EQ(screen.find<FlatButton>("shareButton")->isEnabled(), slug.has_value());
    }
}

// The preview and its buttons name the picture they show and act on, and follow it as it changes.
TEST(PreviewScreen, ThePreviewAndItsButtonsNameThePicture)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    // Reads the accessible name, the text that assistive technology gets, not a label or a
    // tooltip.
    const auto heard = [&](QWidget* view) { return QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name); };
    struct Case {
        const char* view;
        const char* name;
    };
    for (const auto& [id, number] : {std::pair{"i1", 1}, std::pair{"i2", 2}}) {
        // i1 is on show from the start, so only i2 has to be requested. The second lets its slide
        // finish before the names are read.
        if (number == 2) {
            screen.model->imgId().onNext(QString::fromLatin1(id));
            screen.advance(1s);
        }
        const QString picture = QString::fromLatin1(id);
        EXPECT_EQ(heard(screen.controller->view()), picture);
        // Each name is a pattern filled with the picture's name, so for i2 the add button has to
        // read "Add i2 to the Roll".
        for (const Case& c : {Case{"addButton", "Add %1 to the Roll"}, Case{"favoriteButton", "Add %1 to Favorites"},
                              Case{"shareButton", "Share %1"}, Case{"metaInfoButton", "Details of %1"}})
            EXPECT_EQ(heard(screen.find(c.view)), QString::fromLatin1(c.name).arg(picture)) << c.view;
    }
}

TEST(PreviewScreen, TheFavouriteButtonIsGoldWhileTheImageIsAFavourite)
{
    Screen screen;
    screen.load(test::previewCollection(2));
    auto* favourite = screen.find<TooltipButton>("favoriteButton");
    EXPECT_EQ(favourite->imageColor(), QColor(0x29, 0x2e, 0x33));
    // Colour and visibility have different sources: the liked state turns the button gold even
    // while it is hidden, and only the token makes it visible.
    screen.container.repositoryFake->liked.onNext(true);
    screen.advance(1ms);
    EXPECT_EQ(favourite->imageColor(), ui::goldColor());
    QColor pressed = ui::goldColor();
    pressed.setAlphaF(0.8f);
    EXPECT_EQ(favourite->highlightedImageColor(), pressed);
    EXPECT_TRUE(favourite->isHidden()) << "no account token";
    screen.container.preferences()->setToken(QStringLiteral("t"));
    screen.advance(1ms);
    EXPECT_FALSE(favourite->isHidden());
}

TEST(PreviewScreen, RequestsDuringASlideAreDropped)
{
    Screen screen;
    screen.load(test::previewCollection(4));
    auto* background = screen.find("background");
    background->setFocus();
    QTest::keyClick(background, Qt::Key_Right);
    screen.advance(150ms);
    // Makes sure the slide is running. Keys pressed before it started would test the merging of
    // quick changes, not the dropping of requests.
    ASSERT_EQ(screen.animating.back(), true);
    QTest::keyClick(background, Qt::Key_Right);
    QTest::keyClick(background, Qt::Key_Left);
    screen.advance(2s);
    // One route means that the two later keys were neither carried out nor kept for after the
    // slide.
    EXPECT_EQ(screen.routes, (std::vector<Route>{Route::image("i2", "c")}));
    EXPECT_EQ(*screen.shown().model(), screen.item("i2")->componentModel());
}

TEST(PreviewScreen, AfterTheCollectionChangedThePictureIsTheCurrentItems)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    // The image on show moves to the front; another one takes its place.
    const auto old = test::previewCollection(3);
    const Image fresh(QStringLiteral("n"), {}, {QStringLiteral("#ffffff"), QStringLiteral("#000000")}, QStringLiteral("n"),
                      std::nullopt, Image::Author{QStringLiteral("New"), QUrl()});
    // The order goes from i0, i1, i2 to i1, n, i2. The shown i1 is now first, so its left
    // neighbour wraps round to i2 and its right one is n.
    screen.load(Collection(old.segment(), {old.images()[1], fresh, old.images()[2]}));
    screen.advance(2s);
    const auto views = screen.controller->imageViews();
    EXPECT_EQ(*views[1]->model(), screen.item("i1")->componentModel());
    EXPECT_EQ(*views[0]->model(), screen.item("i2")->componentModel());
    EXPECT_EQ(*views[2]->model(), screen.item("n")->componentModel());
    // The same image stays on show, so new items and neighbours are bound without a slide.
    EXPECT_EQ(screen.animating, (std::vector<bool>{false}));
}

TEST(PreviewScreen, TheMetaPanelOpensWithItsButtonAndCollapsesOnClicksAndSlides)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    auto* info = screen.find<TooltipButton>("metaInfoButton");
    auto* panel = screen.find("metaInfoContainer");
    auto* background = screen.find("background");
    // A closed panel is one of height zero, so the tests go by its height and not by its
    // visibility.
    EXPECT_EQ(panel->height(), 0);
    QTest::mouseClick(info, Qt::LeftButton);
    screen.advance(1s);
    EXPECT_GT(panel->height(), 0);
    EXPECT_EQ(info->backgroundColor(), QColor(0x00, 0x76, 0xff));
    const QRect open = panel->geometry();

    // While open, a click on the background collapses the panel instead of fading the controls.
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(400, 200));
    screen.advance(1s);
    EXPECT_EQ(panel->height(), 0);
    // The panel does not only shrink: its bottom edge ends 50 pixels lower than when it was open.
    EXPECT_EQ(panel->geometry().bottom() - open.bottom(), 50);
    EXPECT_FALSE(screen.find("controlBar")->isHidden());
    EXPECT_EQ(info->backgroundColor(), QColor(Qt::transparent));

    QTest::mouseClick(info, Qt::LeftButton);
    screen.advance(1s);
    // The button works as a switch, so a second click closes what the first one opened.
    QTest::mouseClick(info, Qt::LeftButton);
    screen.advance(1s);
    EXPECT_EQ(panel->height(), 0);

    QTest::mouseClick(info, Qt::LeftButton);
    screen.advance(1s);
    background->setFocus();
    // Here the panel is closed by the step to another picture, with no click on the button or the
    // background.
    QTest::keyClick(background, Qt::Key_Left);
    screen.advance(2s);
    EXPECT_EQ(panel->height(), 0);
}

TEST(PreviewScreen, ThePopupFollowsAddsAndDesktopsAndClosesOnTheNextStep)
{
    Screen screen;
    screen.load(test::previewCollection(3));
    auto* toast = screen.find("toast");
    auto* text = screen.find<QLabel>("popupText");
    auto* add = screen.find<FlatButton>("addButton");
    // A closed popup can keep its last text, so being hidden is reported apart and is not mistaken
    // for an old message.
    const auto shown = [&] { return toast->isHidden() ? QStringLiteral("(hidden)") : text->text(); };

    QTest::mouseClick(add, Qt::LeftButton);
    screen.advance(1ms);
    EXPECT_EQ(shown(), "Added to Roll");
    // The test plays the player's part and reports the picture as being in the Roll. This is what
    // turns the next click on the same button from append into remove.
    screen.container.queueFake->existsSubject.onNext(true);
    screen.advance(1ms);
    QTest::mouseClick(add, Qt::LeftButton);
    screen.advance(1ms);
    EXPECT_EQ(shown(), "Removed from Roll");
    using Command = test::FakeQueueService::Command;
    ASSERT_EQ(screen.container.queueFake->requests.size(), 2u);
    EXPECT_EQ(screen.container.queueFake->requests[0].command, Command::append);
    EXPECT_EQ(screen.container.queueFake->requests[1].command, Command::remove);

    QTest::mouseClick(screen.find<FlatButton>("setDesktopButton"), Qt::LeftButton);
    screen.advance(1ms);
    const struct {
        PaperState state;
        const char* text;
    } steps[] = {{PaperState::inProgress, "Setting as desktop picture"}, {PaperState::loaded, "Set as desktop picture"},
                 {PaperState::notInRoll, "Not in Roll"}};
    // The popup stays open and changes its text with each state the player reports, with no
    // further click.
    for (const auto& step : steps) {
        screen.container.playerFake->paperStateSubject.onNext(step.state);
        screen.advance(1ms);
        EXPECT_EQ(shown(), step.text);
    }
    auto* background = screen.find("background");
    background->setFocus();
    QTest::keyClick(background, Qt::Key_Right);
    // One millisecond is far less than a slide takes, so the popup closes as the step begins and
    // not at its end.
    screen.advance(1ms);
    EXPECT_EQ(shown(), "(hidden)");
}

} // namespace
} // namespace velora
