/*
 * Drives the about window and its product tiles by mouse and keyboard, and reads the results off
 * widgets and fakes. The fixture puts in a virtual-time scheduler, a fake tracker and a fake URL
 * opener. Its provider builds controllers on that tracker, so window actions end up in one
 * recorded list and opened links in another. Springs and delayed deliveries move on when a test
 * advances the scheduler. Tests that show an about window close it before they end.
 */
#include "account/AboutWindowController.h"
#include "account/AboutWindowProvider.h"
#include "account/ProductInfoView.h"
#include "account/QAAboutCreditsScrollView.h"
#include "account/QAAboutCreditsView.h"
#include "Tolvek/SystemInfo.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "UI/ReactiveMouseTrackedButton.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeTrackerService.h"
#include "support/FakeUrlOpener.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Action = TrackerService::AboutWindowAction;

namespace {

struct AboutWindowTest : ::testing::Test {
    // The workspace is shared by the whole process, so the opener found at the start goes back in
    // for the next test. This body runs before the members are destroyed, so objects awaiting
    // deferred deletion still go while the tracker and the scheduler exist.
    ~AboutWindowTest() override
    {
        kit::Workspace::shared().setUrlOpener(previous);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<Action> actions() const
    {
        std::vector<Action> result;
        // std::get throws on an event of another kind, so a test also fails when something other
        // than an about-window action was tracked.
        for (const auto& event : tracker->events())
            result.push_back(std::get<TrackerService::AboutWindow>(event).action);
        return result;
    }
    AboutWindowProvider provider(QList<AboutProduct> products = {})
    {
        // The products are copied into the factory, which may run long after this call and once
        // for each new window. It also holds `this`, so a provider must not outlive the fixture;
        // the tests keep theirs as locals.
        return AboutWindowProvider([this, products] { return std::make_unique<AboutWindowController>(tracker, products); });
    }
    static AboutWindowController& controllerOf(const AboutWindowProvider& provider)
    {
        // The cast is unchecked and holds because the factory in provider() makes nothing but
        // AboutWindowController. Ask again after a window was closed and shown anew: the provider
        // may then have another controller.
        return *static_cast<AboutWindowController*>(provider.windowController());
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // Declared after the scheduler and before the rest: members go in reverse order, so the scope
    // ends while its scheduler is still there.
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    // Installs the fake and keeps what it replaced. `opener` has to stand above this line, since
    // members are initialised in the order of their declaration.
    std::shared_ptr<kit::UrlOpener> previous = kit::Workspace::shared().setUrlOpener(opener);
};

TEST_F(AboutWindowTest, EachNewWindowReportsOpeningOnceShowsTheVersionAndEscapeCloses)
{
    auto about = provider();
    about.awakeFromNib(rx::Observable<bool>::just(true));
    about.showWindow();
    // Shown a second time while already open: the list checked below still holds a single
    // openWindow.
    about.showWindow();
    AboutWindowController& controller = controllerOf(about);
    // Kept as a plain number, to compare with the height of the window made after this one is
    // closed.
    const int laidOutHeight = controller.window()->frame().height();
    EXPECT_EQ(actions(), std::vector<Action>{Action::openWindow});
    EXPECT_EQ(controller.appVersionLabel->text(), QStringLiteral("Version: %1 (Site)").arg(appVersion()));
    // No products here: nothing to toggle.
    EXPECT_TRUE(controller.toggleButton->isHidden());

    kit::Window* window = controller.window();
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // No event loop runs here, so deletions deferred by the close are carried out by hand. From
    // here on `controller` is not used; the lines below ask the provider for its present one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    about.showWindow();
    // Three calls of showWindow() but two windows, hence two entries.
    EXPECT_EQ(actions(), (std::vector<Action>{Action::openWindow, Action::openWindow}));
    EXPECT_EQ(controllerOf(about).window()->frame().height(), laidOutHeight);
    controllerOf(about).close();
}

TEST_F(AboutWindowTest, SiteLinksOpenTheRedirectWithTheirActionAndReport)
{
    auto about = provider();
    about.showWindow();
    AboutWindowController& controller = controllerOf(about);
    // The buttons are found by object name, so renaming them in the window breaks this test.
    QTest::mouseClick(controller.window()->findChild<QAbstractButton*>("productSite"), Qt::LeftButton);
    QTest::mouseClick(controller.window()->findChild<QAbstractButton*>("companySite"), Qt::LeftButton);
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(QUrlQuery(opener->opened[0]).queryItemValue("action"), "veloraa");
    EXPECT_EQ(QUrlQuery(opener->opened[1]).queryItemValue("action"), "about");
    // The order counts: the opening from showWindow(), then one action for each click as it was
    // made.
    EXPECT_EQ(actions(), (std::vector<Action>{Action::openWindow, Action::clickVelora, Action::clickOxlune}));
    controller.close();
}

TEST_F(AboutWindowTest, TheToggleSpringsTheHeightWithTheTopFixedAndAPressMidwayReverses)
{
    auto about = provider({{"Lumo", "Clocks for the desktop", "lumo"}, {"Nilo", "Notes in the menu bar", "nilo"}});
    about.showWindow();
    AboutWindowController& controller = controllerOf(about);
    kit::Window* window = controller.window();
    // Starts from a known frame. The checks on top() then show that the window grows and shrinks
    // at its lower edge alone.
    window->setFrame(QRect(200, 100, window->frame().width(), AboutWindowController::collapsedHeight));
    const int top = window->frame().top();
    ASSERT_FALSE(controller.toggleButton->isHidden());
    EXPECT_EQ(controller.productsView->findChildren<ProductInfoView*>().size(), 2);

    QTest::mouseClick(controller.toggleButton, Qt::LeftButton);
    // 100 ms lands within the movement: the height has left the collapsed value, and the 40 pixels
    // above the expanded one leave room for the spring to overshoot.
    scheduler->advanceBy(100ms);
    const int midway = window->frame().height();
    EXPECT_GT(midway, AboutWindowController::collapsedHeight);
    EXPECT_LT(midway, AboutWindowController::expandedHeight + 40);
    EXPECT_EQ(window->frame().top(), top);
    // Reversed from where it got to.
    QTest::mouseClick(controller.toggleButton, Qt::LeftButton);
    // One short step after the second press the height may lie at most 40 pixels from midway, so a
    // reversal that first jumped to an end further off than that would fail.
    scheduler->advanceBy(16ms);
    EXPECT_NEAR(window->frame().height(), midway, 40);
    // The heights at rest are compared exactly, so the spring gets ample time to settle.
    scheduler->advanceBy(3s);
    EXPECT_EQ(window->frame().height(), AboutWindowController::collapsedHeight);
    EXPECT_EQ(window->frame().top(), top);
    // The third press starts from rest and is left alone, which covers the full way to the
    // expanded height.
    QTest::mouseClick(controller.toggleButton, Qt::LeftButton);
    scheduler->advanceBy(3s);
    EXPECT_EQ(window->frame().height(), AboutWindowController::expandedHeight);
    EXPECT_EQ(window->frame().top(), top);
    controller.close();
}

// The credits run on below what shows: they reach down to the window's margin where no toggle
// stands below them, and what comes up from under their bottom edge fades in from the window.
TEST_F(AboutWindowTest, TheCreditsFillTheSpaceBelowThemAndFadeAtTheirBottomEdge)
{
    for (const bool withProducts : {false, true}) {
        SCOPED_TRACE(withProducts ? "with products" : "without products");
        auto about = withProducts ? provider({{"Lumo", "Clocks for the desktop", "lumo"}}) : provider();
        about.showWindow();
        AboutWindowController& controller = controllerOf(about);
        const QRect credits = controller.creditsView->geometry();
        const QRect toggle = controller.toggleButton->geometry();
        // A hidden toggle still has its geometry, so its bottom edge marks how far down the
        // credits should reach when there are no products.
        if (withProducts)
            EXPECT_LT(credits.bottom(), toggle.top());
        else
            EXPECT_EQ(credits.bottom(), toggle.bottom()) << "no empty space below the credits";
        controller.close();
    }

    auto about = provider();
    about.showWindow();
    AboutWindowController& controller = controllerOf(about);
    // Credits that are dark all over: only a fade lightens them.
    auto* dark = new QWidget;
    // A plain child widget leaves its background unpainted unless this is set; the black would not
    // show and the lightness checks would measure what lies behind it.
    dark->setAutoFillBackground(true);
    QPalette palette = dark->palette();
    palette.setColor(QPalette::Window, Qt::black);
    dark->setPalette(palette);
    // Four times the visible height, so black runs on past the bottom edge and the lightness there
    // can come only from the fade.
    dark->resize(controller.creditsView->width(), 4 * controller.creditsView->height());
    controller.creditsView->setDocumentView(dark);
    QWidget* content = controller.window()->contentView();
    // Pixels are looked up at the geometry of the credits view, which is relative to its parent.
    // That matches the picture as long as the view sits directly in the content view.
    const QImage shot = content->grab().toImage();
    const QRect credits = controller.creditsView->geometry();
    const QColor background = content->palette().color(QPalette::Window);
    // Lightness runs from 0 for black to 255 for white, read in the middle column.
    const auto lightness = [&](int y) { return QColor(shot.pixel(credits.center().x(), y)).lightness(); };
    EXPECT_EQ(lightness(credits.center().y()), 0) << "the middle shows the credits as they are";
    EXPECT_EQ(lightness(credits.top()), 0) << "the first lines read plainly";
    // By the last row the fade has all but reached the window's colour; 8 steps of lightness are
    // allowed.
    EXPECT_NEAR(lightness(credits.bottom()), background.lightness(), 8);
    // Eight rows higher the value has to lie strictly between. With a background lightness of 240,
    // say, 1 to 231 passes, so a hard edge fails on one side or the other.
    EXPECT_GT(lightness(credits.bottom() - 8), 0) << "a gradual fade";
    EXPECT_LT(lightness(credits.bottom() - 8), background.lightness() - 8) << "a gradual fade";
    controller.close();
}

// A reader hears a dialog named as its title, and the credits as text.
TEST_F(AboutWindowTest, IsADialogWhoseCreditsAreReadAsText)
{
    auto about = provider();
    about.showWindow();
    AboutWindowController& controller = controllerOf(about);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(controller.window());
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("About Velora"));
    // Searched by type at any depth; the assertion below keeps a null pointer from reaching the
    // accessibility query.
    auto* credits = controller.creditsView->findChild<QAAboutCreditsView*>();
    ASSERT_NE(credits, nullptr);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(credits);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    // Trimmed first, so a name made of nothing but white space counts as none.
    EXPECT_FALSE(text->text(QAccessible::Name).trimmed().isEmpty());
    EXPECT_FALSE(text->state().invisible);
    controller.close();
}

TEST_F(AboutWindowTest, ATileShowsOutThenPressedThenTheLookOfItsRelease)
{
    // The tile takes rows 0 to 55 and `elsewhere` rows 80 to 119 of one window, so a press in the
    // second is surely outside the first.
    kit::Window window(QRect(100, 100, 300, 120), kit::Window::Borderless);
    window.setContentView(new QWidget);
    ProductInfoView* tile = ProductInfoView::make({"Lumo", "Clocks for the desktop", "lumo"}, window.contentView());
    auto* elsewhere = new QWidget(window.contentView());
    elsewhere->setGeometry(0, 80, 300, 40);
    tile->setGeometry(0, 0, 300, 56);
    tile->awakeFromNib();
    window.show();
    // What is waiting on the virtual scheduler is delivered only when it advances, so each event
    // is followed by 1 ms before the look is read.
    scheduler->advanceBy(1ms);

    struct Look {
        QColor title, background, description;
    };
    const auto look = [&] {
        // A background that was never set becomes an invalid colour, which does not equal
        // transparent, so it cannot pass for the look called `out`.
        return Look{tile->titleLabel->palette().color(QPalette::WindowText), tile->background->backgroundColor().value_or(QColor()),
                    tile->descriptionLabel->palette().color(QPalette::WindowText)};
    };
    const auto expect = [&](const Look& want, const char* when) {
        // The same three comparisons serve five moments; the trace tells which of them failed.
        SCOPED_TRACE(when);
        const Look got = look();
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.background, want.background);
        EXPECT_EQ(got.description, want.description);
    };
    QColor accentTint = ProductInfoView::accent;
    accentTint.setAlphaF(0.1f);
    QColor darkTint = ProductInfoView::dark;
    darkTint.setAlphaF(0.6f);
    // Three looks: a dark title over a fainter description on nothing; an accent title over a full
    // dark description on a tint of a tenth; and a white title on solid accent, with the
    // description back at its fainter shade.
    const Look out{ProductInfoView::dark, QColor(Qt::transparent), darkTint};
    const Look in{ProductInfoView::accent, accentTint, ProductInfoView::dark};
    const Look pressed{QColor(Qt::white), ProductInfoView::accent, darkTint};

    expect(out, "loaded");
    QTest::mousePress(tile->button, Qt::LeftButton, {}, QPoint(20, 20));
    scheduler->advanceBy(1ms);
    expect(pressed, "pressed");
    // Fed straight into the tile's own stream while the button is held, so the result does not
    // depend on a real pointer.
    tile->highlightAction().onNext(MouseEvent::move);
    scheduler->advanceBy(1ms);
    expect(pressed, "a move changes nothing");
    QTest::mouseRelease(tile->button, Qt::LeftButton, {}, QPoint(20, 20));
    scheduler->advanceBy(1ms);
    // A release within the tile leads to the `in` look and not back to `out`; it takes the press
    // elsewhere, below, to bring that back.
    expect(in, "released inside");
    // Sent to the native window at a position, not to the widget, so it passes through the
    // window's own dispatch as a real press does. The centre comes to (149, 99). The handle exists
    // because the window has been shown.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, elsewhere->geometry().center());
    scheduler->advanceBy(1ms);
    expect(out, "pressed elsewhere");
    // The release opened the product's link.
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opener->opened[0]).queryItemValue("action"), "lumo");
}

TEST(AboutProducts, OnlyCompleteEntriesOfAReadableListCount)
{
    EXPECT_TRUE(AboutProduct::load().isEmpty());
    EXPECT_TRUE(AboutProduct::load(QStringLiteral("/nonexistent/products.json")).isEmpty());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Only A counts. B lacks a description, 7 is not an object, and the last entry has a number
    // for its title. One bad entry must not cost the list its good ones.
    file.write(R"([{"title":"A","description":"d","link":"a"},{"title":"B","link":"b"},7,{"title":1,"description":"d","link":"c"}])");
    // Closing writes the buffered text out so that load() can read it by name; the file itself
    // stays until `file` is destroyed.
    file.close();
    const auto products = AboutProduct::load(file.fileName());
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products[0].title, "A");
}

} // namespace
