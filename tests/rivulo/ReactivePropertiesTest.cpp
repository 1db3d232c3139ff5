/*
 * Checks widget properties that are written through observers or setters: scrolling on or off, and
 * the sinks for titles, images, enabling, hiding and animation. The wheel tests send one synthetic
 * step to a real scroll area and look at its position, and one also counts which widgets saw the
 * event. The sink tests push values with onNext and read the property back straight away, so the
 * writes have to be synchronous.
 */
#include "Rivulo/MouseTracking.h"
#include "Rivulo/ReactiveSinks.h"
#include "Rivulo/ScrollEnabled.h"
#include "kit/Printers.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"
#include "support/EventCount.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// A scroll area of 100 by 100 over content 100 by 1000.
struct Scrolling {
    Scrolling() : area(new QScrollArea(&parent))
    {
        parent.resize(100, 100);
        area->setGeometry(0, 0, 100, 100);
        auto* content = new QWidget;
        content->resize(100, 1000);
        area->setWidget(content);
        parent.show();
    }
    int position() const { return area->verticalScrollBar()->value(); }
    void wheelDown()
    {
        const QPointF at(50, 50);
        // An angle delta of 120 is one notch of a common wheel, and the negative sign scrolls
        // down. The position is given both locally and globally because the event carries both.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Only wheel events from the window system travel on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(area->viewport(), &wheel);
    }

    // Declared before area, because the area's constructor takes it as parent; it also deletes the
    // area and its content.
    QWidget parent;
    QScrollArea* area;
};

} // namespace

TEST(ScrollEnabled, ADisabledScrollViewSwallowsTheWheel)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        Scrolling scrolling;
        EXPECT_TRUE(scrollEnabled(*scrolling.area));
        setScrollEnabled(*scrolling.area, enabled);
        EXPECT_EQ(scrollEnabled(*scrolling.area), enabled);
        test::EventCount viewport(QEvent::Wheel, {scrolling.area->viewport()});
        test::EventCount scrollBar(QEvent::Wheel, {scrolling.area->verticalScrollBar()});
        scrolling.wheelDown();
        EXPECT_EQ(scrolling.position() > 0, enabled);
        // Dropped before any widget of the scroll view, or beyond it, sees it.
        EXPECT_EQ(viewport.count, enabled ? 1 : 0);
        // An enabled area hands the viewport's wheel on to its vertical scroll bar, so each of the
        // two sees it once.
        EXPECT_EQ(scrollBar.count, enabled ? 1 : 0);
    }
}

TEST(ScrollEnabled, CodeStillScrollsAndSwitchingBackRestoresTheWheel)
{
    Scrolling scrolling;
    setScrollEnabled(*scrolling.area, false);
    // Only wheel input is blocked; setting the bar's value from code still moves the content, and
    // position 200 is the starting point for the wheel below.
    scrolling.area->verticalScrollBar()->setValue(200);
    EXPECT_EQ(scrolling.position(), 200);
    reactive::scrollEnabled(*scrolling.area).onNext(true);
    scrolling.wheelDown();
    EXPECT_GT(scrolling.position(), 200);
}

TEST(ScrollEnabled, AWriteReMakesTheTrackingArea)
{
    kit::Window window(QRect(0, 0, 300, 200));
    auto* area = new QScrollArea;
    window.setContentView(new QWidget);
    area->setParent(window.contentView());
    area->setGeometry(150, 100, 100, 80);
    window.show();
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    setTracked(*area, true);
    QStringList events;
    rx::DisposeBag bag;
    mouseEvent(*area).subscribe([&](MouseEvent event) { events << (event == MouseEvent::out ? "out" : "other"); })
        .disposed(bag);
    // The subscription came after setTracked, so its announcement is not in the list. The pointer
    // at (10, 10) is outside the area at (150, 100), so re-making the tracking area announces out.
    setScrollEnabled(*area, false);
    EXPECT_EQ(events, QStringList{"out"});
}

TEST(ReactiveSinks, SetTheirPropertyForEveryValue)
{
    kit::Button button;
    reactive::title(button).onNext(QStringLiteral("Set as wallpaper"));
    EXPECT_EQ(button.title(), "Set as wallpaper");
    QPixmap pixel(4, 4);
    pixel.fill(Qt::red);
    reactive::image(button).onNext(QIcon(pixel));
    EXPECT_FALSE(button.image().isNull());

    kit::ClickGestureRecognizer recognizer;
    reactive::isEnabled(recognizer).onNext(false);
    EXPECT_FALSE(recognizer.isEnabled());

    QWidget view;
    // Hiding a view's backing layer must hide the view as well; the layer made below it has no
    // view to follow.
    kit::Layer& backing = kit::Layer::backing(view);
    reactive::isHidden(backing).onNext(true);
    EXPECT_TRUE(view.isHidden());
    EXPECT_TRUE(backing.isHidden());
    kit::Layer own;
    reactive::isHidden(own).onNext(true);
    EXPECT_TRUE(own.isHidden());

    kit::ProgressIndicator indicator;
    const auto animating = reactive::animating(indicator);
    QList<bool> seen;
    // The repeated true shows that a second start leaves the indicator running.
    for (const bool value : {true, true, false}) {
        animating.onNext(value);
        seen << indicator.isAnimating();
    }
    EXPECT_EQ(seen, (QList<bool>{true, true, false}));
}

TEST(ReactiveSinks, DropValuesOnceTheViewIsGone)
{
    auto* button = new kit::Button;
    const auto title = reactive::title(*button);
    delete button;
    title.onNext(QStringLiteral("late"));   // no crash, nothing to set
}

TEST(ControlEventWithSender, CarriesTheControl)
{
    kit::Button button(kit::Button::Type::Momentary, QStringLiteral("Go"));
    QList<kit::Button*> senders;
    rx::DisposeBag bag;
    reactive::controlEventWithSender(button).subscribe([&](kit::Button* sender) { senders << sender; }).disposed(bag);
    button.performClick();
    button.performClick();
    EXPECT_EQ(senders, (QList<kit::Button*>{&button, &button}));
}
