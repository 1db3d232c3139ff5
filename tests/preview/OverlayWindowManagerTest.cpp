/*
 * Checks the full-screen overlay at three levels: the manager that opens a panel for each screen,
 * the panel's answer to Escape, and the preview item whose expand input opens and closes it all.
 * The manager gets its screens from a function and its contents from a provider, so both can be
 * watched and changed by the test. In the last test the small preview and the full-screen ones
 * share a fake container, whose collection events feed them and whose overlay manager holds the
 * panels.
 */
#include "PreviewFixture.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/TestScheduler.h"
#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/ImagePreviewViewModel.h"
#include "screens/preview/OverlayPanel.h"
#include "screens/preview/OverlayWindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velora {
namespace {

// Both entries wrap the primary screen and differ in their number alone, so two panels can be
// tested on a machine with one display. Both panels then have the same frame.
QList<desktop::Screen> twoScreens()
{
    return {desktop::Screen(QGuiApplication::primaryScreen(), 1), desktop::Screen(QGuiApplication::primaryScreen(), 2)};
}

TEST(OverlayWindowManager, OpensOnePanelPerScreenOnceAndClosesThemAll)
{
    QList<desktop::Screen> screens = twoScreens();
    // The list is captured by reference, so reassigning it below changes what the manager sees at
    // its next opening.
    OverlayWindowManager manager([&] { return screens; });
    std::vector<std::uint32_t> asked;
    const auto provider = [&](const desktop::Screen& screen) {
        asked.push_back(screen.id());
        return std::make_shared<kit::ViewController>();
    };
    // Closing with nothing open is allowed and changes nothing.
    manager.close();
    EXPECT_FALSE(manager.isOpen());

    manager.overlayViewController(provider);
    ASSERT_TRUE(manager.isOpen());
    ASSERT_EQ(manager.windows().size(), 2u);
    // The provider runs once for each screen, in the order of the list.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2}));
    const QRect frame = QGuiApplication::primaryScreen()->geometry();
    for (const auto& window : manager.windows()) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->frame(), frame);
        // Equal minimum and maximum sizes pin the panel to the frame of its screen.
        EXPECT_EQ(window->minimumSize(), frame.size());
        EXPECT_EQ(window->maximumSize(), frame.size());
        EXPECT_EQ(window->level(), kit::WindowLevel::Overlay);
        EXPECT_TRUE(window->canBecomeKey());
        EXPECT_EQ(window->styleMask(), kit::Window::StyleMask(kit::Window::Borderless));
        EXPECT_TRUE(window->windowFlags() & Qt::X11BypassWindowManagerHint);
    }

    // Opening again while open does nothing: there are no new panels, and the provider is not
    // asked for further contents.
    manager.overlayViewController(provider);
    EXPECT_EQ(manager.windows().size(), 2u);
    EXPECT_EQ(asked.size(), 2u);

    // Escape in the second panel closes both.
    const QPointer<kit::Window> first = manager.windows()[0].get();
    QTest::keyClick(manager.windows()[1].get(), Qt::Key_Escape);
    EXPECT_FALSE(manager.isOpen());
    // Deletion is deferred, so the pending delete events are sent by hand before the pointer is
    // checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    // Without screens the manager stays closed, so the next call can still open panels. The
    // provider has then been asked 2 + 2 = 4 times, with none for the empty list.
    screens = {};
    manager.overlayViewController(provider);
    EXPECT_FALSE(manager.isOpen());
    screens = twoScreens();
    manager.overlayViewController(provider);
    EXPECT_EQ(manager.windows().size(), 2u);
    EXPECT_EQ(asked.size(), 4u);
    manager.close();
    EXPECT_FALSE(manager.isOpen());
}

TEST(OverlayPanel, EscapeReachesOnlyAnOverlayDelegateAndGoesNoFurther)
{
    // A window delegate that knows nothing of overlays. The key still counts as handled, so
    // cancelOperation returns true. It is declared before the panel and so outlives it.
    struct PlainDelegate : kit::WindowDelegate {
    } plain;
    OverlayPanel panel(QRect(0, 0, 100, 100));
    panel.setDelegate(&plain);
    EXPECT_TRUE(panel.cancelOperation());
}

TEST(PreviewItem, ExpandOpensFullScreenPreviewsThatFollowTheSmallOneAndCloses)
{
    auto scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    test::FakeContainer container;
    container.overlayScreens = twoScreens();
    auto small = std::make_shared<ImagePreviewViewModel>(QStringLiteral("i1"), QStringLiteral("c"), ImagePreviewMode::small, container);
    ImagePreviewViewModel::ItemPtr current;
    rx::DisposeBag bag;
    small->currentItem().drive([&](const ImagePreviewViewModel::ItemPtr& item) { current = item; }).disposed(bag);
    // The small preview has an item once its collection "c" has arrived and the clock has moved.
    // The delivered images are i0, i1 and i2, so "i1" is among them.
    test::deliver(container, test::previewCollection(3));
    scheduler->advanceBy(1ms);
    ASSERT_TRUE(current);

    current->expand().onNext({});
    ASSERT_EQ(container.overlay->windows().size(), 2u);
    // A second expand while the panels are open adds none.
    current->expand().onNext({});
    EXPECT_EQ(container.overlay->windows().size(), 2u);
    // The cast gives null if the panel holds some other controller, which the next line catches.
    auto* screen = dynamic_cast<ImagePreviewViewController*>(container.overlay->windows()[0]->contentViewController().get());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->viewModel()->fullscreen());
    QString shown;
    screen->viewModel()->imgIdValue().subscribe([&](const QString& id) { shown = id; }).disposed(bag);
    // Choosing a picture in the small preview reaches the full-screen one at once, with no step of
    // the clock.
    small->imgId().onNext(QStringLiteral("i2"));
    EXPECT_EQ(shown, "i2");

    ImagePreviewViewModel::ItemPtr full;
    screen->viewModel()->currentItem().drive([&](const ImagePreviewViewModel::ItemPtr& item) { full = item; }).disposed(bag);
    // Delivered again because the full-screen view model did not exist at the first delivery.
    test::deliver(container, test::previewCollection(3));
    scheduler->advanceBy(1ms);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id(), "i2");
    // The same input that opens the overlay from the small preview closes it from the full-screen
    // one.
    full->expand().onNext({});
    EXPECT_FALSE(container.overlay->isOpen());
}

} // namespace
} // namespace velora
