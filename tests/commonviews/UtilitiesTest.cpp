/*
 * Checks small interface helpers: the back button's starting state, the shaking animation, context
 * menu placement, stream chaining and menu item binding. Tests that depend on time install a test
 * scheduler for their scope and move it by hand, so animations and deliveries happen at known
 * instants. The chaining tests turn events into short texts, which lets values, errors and
 * completion be compared in one list.
 */
#include "UI/Appearance.h"
#include "UI/ContextMenu.h"
#include "UI/LayerShaking.h"
#include "UI/MenuItemBinders.h"
#include "UI/StreamUtilities.h"
#include "animation/AnimationGroup.h"
#include "animation/Engine.h"
#include "animation/KeyframeAnimation.h"
#include "kit/Application.h"
#include "kit/Layer.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The stream's events as text: "1", "E" for an error, "C" for completion.
template<class T>
std::vector<std::string> record(const rx::Observable<T>& stream)
{
    std::vector<std::string> events;
    // The callbacks refer to a local vector, so pass streams that finish during the subscribe call
    // or stay silent. An event after the return would write to a vector that is gone.
    stream.subscribe([&](const T& value) { events.push_back(std::to_string(value)); },
                     [&](std::exception_ptr) { events.push_back("E"); }, [&] { events.push_back("C"); });
    return events;
}

} // namespace

TEST(Appearance, StartsWithTheBackImageAndAHiddenButton)
{
    Appearance appearance;
    QIcon image;
    // The current image arrives at the moment of subscribing, so it can be checked on the next
    // line.
    appearance.backImage().asObservable().subscribe([&](const QIcon& icon) { image = icon; });
    EXPECT_FALSE(image.isNull());
    std::vector<bool> visibility;
    appearance.backVisibility().asObservable().subscribe([&](bool value) { visibility.push_back(value); });
    appearance.backVisibility().onNext(true);
    EXPECT_EQ(visibility, (std::vector<bool>{false, true}));
}

TEST(ApplyShaking, OneGroupOfThirteenRotationsThenTheDelay)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    kit::Layer layer;
    applyShaking(layer, 14, 1.6, QStringLiteral("wobble"));
    // The second call under the same key replaces the first group, so repeated calls don't pile
    // up.
    applyShaking(layer, 14, 1.6, QStringLiteral("wobble"));
    EXPECT_EQ(animation::animationKeys(layer), QStringList{QStringLiteral("wobble")});
    const auto group = std::dynamic_pointer_cast<animation::AnimationGroup>(animation::animationForKey(layer, QStringLiteral("wobble")));
    ASSERT_TRUE(group);
    // 0.6 s of shaking plus 1.6 s of rest.
    EXPECT_DOUBLE_EQ(group->duration()->count(), 2.2);
    ASSERT_EQ(group->animations().size(), 1u);
    const auto shake = std::dynamic_pointer_cast<animation::KeyframeAnimation>(group->animations()[0]);
    ASSERT_TRUE(shake);
    EXPECT_DOUBLE_EQ(shake->duration().count(), 0.6);
    EXPECT_EQ(shake->timingFunction(), animation::TimingFunction::linear());
    const double x = 14 * std::numbers::pi / 180;
    // The swings grow to the full angle in the middle and shrink again, passing through 0 between
    // them. For 14 degrees x is about 0.244 radians.
    const std::vector<double> expected{0, -x / 4, 0, x / 2, 0, -x, 0, x, 0, -x / 2, 0, x / 4, 0};
    ASSERT_EQ(shake->values().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(std::get<double>(shake->values()[i]), expected[i]) << i;
    // Half way through the shake the layer swings; once the group ends nothing is left.
    scheduler->advanceBy(350ms);
    EXPECT_NE(layer.rotation(), 0);
    scheduler->advanceBy(2s);
    EXPECT_TRUE(animation::animationKeys(layer).isEmpty());
    EXPECT_EQ(layer.rotation(), 0);
}

TEST(ApplyShaking, EdgeAngleAndDelay)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    kit::Layer still;
    applyShaking(still, 0, 0, QStringLiteral("k"));
    const auto group = std::dynamic_pointer_cast<animation::AnimationGroup>(animation::animationForKey(still, QStringLiteral("k")));
    ASSERT_TRUE(group);
    EXPECT_DOUBLE_EQ(group->duration()->count(), 0.6);
    scheduler->advanceBy(300ms);
    EXPECT_EQ(still.rotation(), 0);
    // A NaN angle or an infinite delay adds no animation, unlike the zeros above, which still give
    // a group of 0.6 s.
    for (const auto& [angle, delay] : {std::pair{std::nan(""), 1.0}, {14.0, std::numeric_limits<double>::infinity()}}) {
        kit::Layer layer;
        applyShaking(layer, angle, delay, QStringLiteral("k"));
        EXPECT_TRUE(animation::animationKeys(layer).isEmpty());
    }
}

TEST(ContextMenu, OpensAtTheBottomLeftOfTheViewOnlyDuringAnEvent)
{
    kit::Window window(QRect(100, 100, 400, 300), kit::Window::Borderless);
    auto* view = new QWidget(&window);
    view->setGeometry(50, 60, 80, 30);
    window.show();
    kit::Menu menu;
    menu.addItem(QStringLiteral("Remove"), "remove");
    kit::Application::shared();
    // An earlier test in the same process may have left a current event behind, so this half runs
    // when there is none.
    if (!kit::Application::shared().currentEvent()) {
        popUpContextMenu(menu, *view);
        EXPECT_FALSE(menu.isOpen());
    }
    // The click misses the view, which starts at 50,60. It is there to give the application a
    // current event.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(kit::Application::shared().currentEvent());
    popUpContextMenu(menu, *view);
    EXPECT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.qMenu()->pos(), view->mapToGlobal(QPoint(0, 30)));
    menu.cancelTracking();
}

TEST(StreamUtilities, ThenWaitsForTheSourceToComplete)
{
    EXPECT_EQ(record(thenValue(rx::Observable<int>::empty(), 7)), (std::vector<std::string>{"7", "C"}));
    // The source's 1 and 2 are dropped, and 7 follows its completion. In the error case below the
    // failure passes through and 7 isn't sent.
    EXPECT_EQ(record(thenValue(rx::Observable<int>::from({1, 2}), 7)), (std::vector<std::string>{"7", "C"}));
    EXPECT_TRUE(record(thenValue(rx::Observable<int>::never(), 7)).empty());
    const auto failure = std::make_exception_ptr(std::runtime_error("gone"));
    EXPECT_EQ(record(thenValue(rx::Observable<int>::error(failure), 7)), std::vector<std::string>{"E"});
    EXPECT_EQ(record(then(rx::Observable<int>::just(1), rx::Observable<int>::from({8, 9}))),
              (std::vector<std::string>{"8", "9", "C"}));
}

TEST(StreamUtilities, APipeDropsWhatIsSentBeforeASubscriber)
{
    auto [stream, input] = pipe<int>();
    // Lost, because nobody is subscribed yet. The 3 further down is lost because the stream has
    // completed.
    input.onNext(1);
    std::vector<int> seen;
    stream.subscribe([&](int value) { seen.push_back(value); });
    input.onNext(2);
    input.onCompleted();
    input.onNext(3);
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(MenuItemBinders, EnabledAndHiddenFollowTheValues)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    kit::MenuItem item(QStringLiteral("Pause"));
    // Both properties start opposite to the values sent below, so the checks can't pass unless the
    // binders act.
    item.setEnabled(false);
    item.setHidden(true);
    reactive::isEnabled(item).onNext(true);
    reactive::isHidden(item).onNext(false);
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(item.isHidden());
}
