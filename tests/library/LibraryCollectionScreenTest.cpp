/*
 * Runs the library's collection screen in a window on the fixture's services and checks what a
 * user sees and can reach. A test feeds a collection, a like state, a token or the network state
 * into the fixture, calls settle() so that the scheduled work runs, and then reads the widgets.
 * The screen splits the pictures into a liked section and a section for the rest, and its header
 * carries the edit, queue, favourite and share buttons. Later tests measure contrast, cell bounds
 * and Tab order on the laid-out view.
 */
#include "Compendo/EditableImageGridComponent.h"
#include "Compendo/RollPopupViewModel.h"
#include "Compendo/StartCompendo.h"
#include "Compendo/StatusButton.h"
#include "LibraryFixture.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/SolidRoundedButton.h"
#include "UI/TooltipButton.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "screens/library/LibraryCollectionViewController.h"
#include "screens/library/LibraryCollectionViewSectionHeader.h"
#include "UI/ColoredView.h"
#include "support/CutWidgets.h"
#include "support/PictureContrast.h"
#include "support/SeenWidgets.h"
#include "support/SampleEntities.h"
#include "support/TabWalk.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::makeCollection;

namespace {

// Starts signed in and holds the screen's model, controller and window. The members are
// initialised before the constructor body runs, yet the registrations in it still come before
// show() puts the controller into the window.
struct Screen : test::LibraryFixture {
    Screen()
    {
        registerCommonViewNibs();
        startCompendo();
        preferences->setToken(QStringLiteral("t"));
    }
    // The controller goes into the window before the collection is emitted, so the screen receives
    // it as an update while already on display.
    void show(const Collection& collection)
    {
        window.setContentViewController(controller);
        window.show();
        repository->collectionEvents.onNext(rx::Event<Collection>::next(collection));
        settle();
    }
    // Moves the scheduler's clock on by 1 ms, which runs the work due by then. Call it after an
    // input, or the widgets may be read in their earlier state.
    void settle() { scheduler->advanceBy(1ms); }
    LibraryCollectionViewBodyHeader& header() { return *controller->header(); }
    EditableImageGridComponent& cell(int section, int item)
    {
        // Casting to a reference makes a cell of another type throw std::bad_cast instead of
        // yielding a null pointer.
        return dynamic_cast<EditableImageGridComponent&>(*controller->collectionView()->item({section, item}));
    }

    // The order of declaration matters: the controller takes the model, and the window, declared
    // last, is destroyed first, while this fixture still holds the controller.
    std::shared_ptr<LibraryCollectionViewModel> model =
        std::make_shared<LibraryCollectionViewModel>(QStringLiteral("c"), services());
    std::shared_ptr<LibraryCollectionViewController> controller = std::make_shared<LibraryCollectionViewController>(model);
    kit::Window window{QRect(0, 0, 1000, 800), kit::Window::Borderless};
};

} // namespace

TEST(LibraryCollectionScreen, EditModeShowsDeleteOnLikedAndAddOnTheRestAndDisablesTheHeader)
{
    Screen screen;
    screen.show(makeCollection("c", {true, false, false}, QStringLiteral("slug")));
    screen.repository->collectionLiked.onNext(true);
    screen.settle();
    auto& grid = *screen.controller->collectionView();
    // One liked picture and two others give sections of 1 and 2 items; i2 is therefore item 1 of
    // section 1.
    ASSERT_EQ(grid.numberOfSections(), 2);
    EXPECT_EQ(grid.numberOfItems(0), 1);
    EXPECT_EQ(grid.numberOfItems(1), 2);
    EXPECT_EQ(screen.cell(0, 0).view()->size(), QSize(210, 155));
    auto* title = qobject_cast<LibraryCollectionViewSectionHeader*>(grid.supplementaryView(kit::elementKindSectionHeader, {1, 0}));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textField()->stringValue(), "More wallpapers in this collection");
    EXPECT_TRUE(screen.cell(0, 0).deleteButton()->isHidden());
    EXPECT_TRUE(screen.header().favoriteButton()->isEnabled());
    EXPECT_TRUE(screen.header().shareButton()->isEnabled());
    EXPECT_TRUE(screen.header().queueButton()->isEnabled());

    // The action button switches edit mode on; its title, checked next, is how the tests tell the
    // mode.
    QTest::mouseClick(screen.header().actionButton(), Qt::LeftButton);
    screen.settle();
    EXPECT_EQ(screen.header().actionButton()->title(), "Done");
    EXPECT_FALSE(grid.isSelectable());
    for (QWidget* button : {static_cast<QWidget*>(screen.header().queueButton()),
                            static_cast<QWidget*>(screen.header().favoriteButton()),
                            static_cast<QWidget*>(screen.header().shareButton())})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(screen.cell(0, 0).deleteButton()->isHidden());
    EXPECT_TRUE(screen.cell(0, 0).addButton()->isHidden());
    EXPECT_FALSE(screen.cell(1, 1).addButton()->isHidden());
    EXPECT_TRUE(screen.cell(1, 1).deleteButton()->isHidden());
    const auto heard = [](QWidget* button) { return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString(); };
    EXPECT_EQ(heard(screen.header().shareButton()), "Share");
    // The pictures show no title: each, and its × or +, is read by the picture's name.
    EXPECT_EQ(heard(screen.cell(0, 0).view()), "i0");
    EXPECT_EQ(heard(screen.cell(1, 1).view()), "i2");
    EXPECT_EQ(heard(screen.cell(0, 0).deleteButton()), "Remove i0 from Favorites");
    EXPECT_EQ(heard(screen.cell(1, 1).addButton()), "Add i2 to Favorites");
    QTest::mouseClick(screen.cell(1, 1).addButton(), Qt::LeftButton);
    using Sets = RepositoryProtocol::LikeSets;
    // The click must send one request for collection c, with i2 in the first set and the second
    // one empty.
    EXPECT_EQ(screen.repository->imageLikeSets, (std::vector<std::pair<QString, Sets>>{{"c", Sets({"i2"}, {})}}));

    // Losing the network in edit mode goes back to normal.
    screen.reachability->setReachable(false);
    screen.settle();
    EXPECT_EQ(screen.header().actionButton()->title(), "Edit");
    EXPECT_FALSE(screen.header().actionButton()->isEnabled());
    EXPECT_FALSE(screen.header().favoriteButton()->isEnabled());
    EXPECT_TRUE(grid.isSelectable());
}

TEST(LibraryCollectionScreen, EmptySectionsAreDroppedAndThePopupHearsOnlyLaterRollStates)
{
    Screen screen;
    std::vector<std::optional<QString>> messages;
    rx::DisposeBag bag;
    screen.show(makeCollection("c", {true, true}));
    screen.queue->statusSubject.onNext(Existence::full);
    screen.controller->popupViewModel()->message().drive([&](const std::optional<QString>& m) { messages.push_back(m); }).disposed(bag);
    screen.settle();
    // Both pictures are liked, so the section for the rest would be empty and is left out.
    EXPECT_EQ(screen.controller->collectionView()->numberOfSections(), 1);
    // Whatever the subscription delivered at once is set aside here, so the later comparison shows
    // only whether the next state added a message.
    const auto shown = messages;
    screen.queue->statusSubject.onNext(Existence::null);
    screen.settle();
    EXPECT_NE(messages, shown) << "a removal is announced";

    screen.reachability->setReachable(false);
    // A collection without pictures brings up the placeholder; the network is already down, yet
    // the mode must be the collection's own.
    screen.repository->collectionEvents.onNext(rx::Event<Collection>::next(makeCollection("c")));
    screen.settle();
    ASSERT_NE(screen.controller->placeholderView(), nullptr);
    EXPECT_TRUE(screen.controller->placeholderView()->isVisible());
    EXPECT_EQ(screen.controller->placeholderView()->mode(), EmptyViewPlaceholder::Mode::collection);
}

TEST(LibraryCollectionScreen, AFavouriteOpenedOfflineCannotBeEdited)
{
    Screen screen;
    // The network goes down before show(), so the screen opens offline instead of losing the
    // connection later.
    screen.reachability->setReachable(false);
    screen.show(makeCollection("c", {true, false}, QStringLiteral("slug")));
    screen.repository->collectionLiked.onNext(true);
    screen.settle();
    EXPECT_FALSE(screen.header().actionButton()->isEnabled());
    EXPECT_FALSE(screen.header().favoriteButton()->isEnabled());
    // A click on a disabled button has no effect, so the title must still read Edit.
    QTest::mouseClick(screen.header().actionButton(), Qt::LeftButton);
    screen.settle();
    EXPECT_EQ(screen.header().actionButton()->title(), "Edit");

    screen.reachability->setReachable(true);
    screen.settle();
    EXPECT_TRUE(screen.header().actionButton()->isEnabled());
    EXPECT_TRUE(screen.header().favoriteButton()->isEnabled());
}

// A favourite collection is the account's: after a sign-out the page shows what a signed-out
// Favorites shows, the offer to sign in, and nothing to edit; it comes back with the sign-in.
TEST(LibraryCollectionScreen, APageLeftOpenAfterSignOutOffersTheSignInAndNothingToEdit)
{
    Screen screen;
    screen.show(makeCollection("c", {true, false}, QStringLiteral("slug")));
    const QWidget& view = *screen.controller->view();
    const auto seen = [&] {
        // Reduces the view to the names of those four widgets that are seen, joined by spaces, so
        // one string comparison covers both what shows and what does not.
        return test::seenWidgets(view, {QStringLiteral("actionButton"), QStringLiteral("collectionView"),
                                        QStringLiteral("signInButton"), QStringLiteral("createAccountButton")})
            .join(QLatin1Char(' '))
            .toStdString();
    };
    const std::string page = "actionButton collectionView", signedOut = "signInButton createAccountButton";
    EXPECT_EQ(seen(), page);
    // Edit mode is entered before the sign-out so that the end of the test can tell whether it was
    // left on the way.
    QTest::mouseClick(screen.header().actionButton(), Qt::LeftButton);
    screen.settle();
    ASSERT_EQ(screen.header().actionButton()->title(), "Done");

    // An empty optional is the signed-out state; the later token differs from the first, as after
    // a new sign-in.
    screen.preferences->setToken(std::nullopt);
    screen.settle();
    EXPECT_EQ(seen(), signedOut);

    screen.preferences->setToken(QStringLiteral("t2"));
    screen.settle();
    EXPECT_EQ(seen(), page);
    EXPECT_EQ(screen.header().actionButton()->title(), "Edit") << "the page came back in edit mode";
}

TEST(LibraryCollectionScreen, TitlesOfACollectionWithoutColoursAreDrawnInTheDefaultTextColour)
{
    Screen screen;
    // The fixture's pictures carry no palette, as a collection without a thumbnail.
    screen.show(makeCollection("c", {true, false}));
    const QColor text(48, 49, 51);
    EXPECT_EQ(screen.header().textField()->textColor(), text);
    EXPECT_EQ(screen.header().actionButton()->color(), text) << "the white Edit title needs a plate";
    auto& grid = *screen.controller->collectionView();
    // The collection has one liked picture and one other, so the loop meets both section titles.
    for (int section = 0; section < grid.numberOfSections(); ++section) {
        auto* title = qobject_cast<LibraryCollectionViewSectionHeader*>(
            grid.supplementaryView(kit::elementKindSectionHeader, {section, 0}));
        ASSERT_TRUE(title) << section;
        EXPECT_EQ(title->textField()->textColor(), text) << title->textField()->stringValue().toStdString();
    }
}

TEST(LibraryCollectionScreen, TheTitlesEditAndSectionTitlesOfTheSampleCollectionsRead)
{
    const test::SampleEntities sample;
    for (const char* id : {"cln-mountain-mornings", "cln-quiet-forests", "cln-night-lights", "cln-rooftops",
                           "cln-soft-gradients", "cln-bold-shapes"}) {
        SCOPED_TRACE(id);
        const Collection served = sample.collection(QString::fromLatin1(id));
        // Two pictures liked: both sections show.
        std::vector<Image> images;
        // like() returns a picture with the given state: the first two are liked, and nullopt
        // leaves the others in the second section.
        for (std::size_t i = 0; i < served.images().size(); ++i)
            images.push_back(served.images()[i].like(i < 2 ? std::optional<bool>(true) : std::nullopt));
        Screen screen;
        // The main window's content on a 1366 x 768 screen.
        screen.window.setFrame(QRect(0, 0, 1200, 677));
        screen.show(Collection(served.segment(), images));
        ASSERT_TRUE(served.thumbnail());
        const QImage picture = sample.picture(*served.thumbnail());
        const QWidget& view = *screen.controller->view();
        EXPECT_GE(test::lowestContrastBehind(view, *screen.header().textField(), picture), 4.5);
        const SolidRoundedButton& edit = *screen.header().actionButton();
        // The pill and its title are measured apart: the pill's colour against the picture behind
        // its whole rectangle, then the label against the pill.
        EXPECT_GE(test::lowestContrastBehind(view, edit, edit.rect(), edit.color(), picture), 4.5) << "the Edit pill";
        EXPECT_GE(test::contrastRatio(edit.labelColor(), edit.color()), 4.5) << "its title";
        auto& grid = *screen.controller->collectionView();
        ASSERT_EQ(grid.numberOfSections(), 2);
        for (int section = 0; section < 2; ++section) {
            auto* title = qobject_cast<LibraryCollectionViewSectionHeader*>(
                grid.supplementaryView(kit::elementKindSectionHeader, {section, 0}));
            ASSERT_TRUE(title) << section;
            // Wherever the section starts on the picture, its title is on its plate.
            ASSERT_TRUE(title->plate()->backgroundColor()) << section;
            EXPECT_GE(test::contrastRatio(title->textField()->textColor(), *title->plate()->backgroundColor()), 4.5)
                << title->textField()->stringValue().toStdString();
        }
    }
}

TEST(LibraryCollectionScreen, AtEachWindowWidthEveryCellAndHeaderLiesWholeWithinTheWidth)
{
    // The main window's content at its designed width and on screens narrower than that; tall
    // enough that every cell is made. The sample's longest title, both sections shown.
    const test::SampleEntities sample;
    const Collection served = sample.collection(QStringLiteral("cln-mountain-mornings"));
    std::vector<Image> images;
    for (std::size_t i = 0; i < served.images().size(); ++i)
        images.push_back(served.images()[i].like(i < 2 ? std::optional<bool>(true) : std::nullopt));
    for (const int width : {1000, 800, 640}) {
        SCOPED_TRACE(width);
        Screen screen;
        screen.window.setFrame(QRect(0, 0, width, 3000));
        screen.show(Collection(served.segment(), images));
        // The cells must have been laid out at this width before their bounds are measured.
        screen.controller->collectionView()->layoutSubtreeIfNeeded();
        const QStringList problems = test::unreachableInGrid(
            *screen.controller->view(), *screen.controller->collectionView(),
            {kit::elementKindSectionHeader, AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind});
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// On a low screen the pictures scroll the header away as the keyboard goes down them; every round
// of Tab and of Shift+Tab still comes to its controls, the same stops both ways. Pictures
// scrolled away are made again: a stop is known by what it says.
TEST(LibraryCollectionScreen, TheHeadersControlsStayInTheTabOrderWhenThePicturesScrollItAway)
{
    // Six liked pictures; growing the vector to 18 adds twelve empty optionals, so the second
    // section gets twelve.
    std::vector<std::optional<bool>> liked(6, true);
    liked.resize(18);
    Screen screen;
    screen.window.setFrame(QRect(0, 0, 1024, 600));
    screen.show(makeCollection("c", liked, QStringLiteral("slug")));
    // QApplication::focusWidget(), to which the keys are sent, belongs to the active window, so
    // this one is activated first.
    QApplication::setActiveWindow(&screen.window);
    screen.cell(0, 0).view()->setFocus(Qt::TabFocusReason);
    for (int row = 0; row < 4; ++row)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Without this the test could pass with the header still on screen, where reaching its buttons
    // proves nothing about scrolling.
    ASSERT_FALSE(screen.header().isVisibleTo(&screen.window)) << "the header is still in view";
    const QString start = test::focusStopOf(QApplication::focusWidget()).name;
    QStringList first;
    for (const bool forward : {true, false, true}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        QStringList heard{start};
        // The size check lets the loop begin while the only entry is start itself. After that it
        // ends on coming back to start, or after 12 presses, so a focus that strays cannot keep it
        // running for ever.
        for (int press = 0; press < 12 && (heard.size() == 1 || heard.last() != start); ++press) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            heard << test::focusStopOf(QApplication::focusWidget()).name;
        }
        // A backward round begins and ends at start too, so reversed it should equal the forward
        // one: start, C, B, A, start becomes start, A, B, C, start.
        if (!forward)
            std::reverse(heard.begin(), heard.end());
        // The first forward round is the reference for the later ones; mid(1, 4) takes the four
        // stops right after start.
        if (first.isEmpty()) {
            first = heard;
            EXPECT_EQ(heard.mid(1, 4), (QStringList{"Edit", "Remove from Roll", "Add to Favorites", "Share"}))
                << heard.join(", ").toStdString();
        }
        EXPECT_EQ(heard, first) << heard.join(", ").toStdString();
    }
}
