/*
 * Checks how a highlight spreads from a row to the views nested in it, which presses count as
 * clicks, and how pointer crossings reach their handlers. Most highlight tests call the enter and
 * exit methods directly, while the crossing test moves the pointer over a shown window so that the
 * tracking areas do the delivering. Rows get their nib configuration from awakeFromNib, which the
 * tests call by hand; leaving it out is a case of its own. Clicks are observed through three
 * separate channels that have to agree.
 */
#include "UI/HighlightableButton.h"
#include "UI/HighlightableTextField.h"
#include "UI/MouseTrackingView.h"
#include "kit/Color.h"
#include "kit/Layer.h"
#include "kit/MouseTracker.h"
#include "kit/TrackingArea.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;

namespace {

class ActionTarget : public QObject {
    Q_OBJECT
public:
    // Rows are given this action as the string "chosen", so it has to be invokable by name through
    // the meta-object; renaming it means changing those strings too.
    Q_INVOKABLE void chosen(QObject* sender)
    {
        ++count;
        from = sender;
    }
    int count = 0;
    QObject* from = nullptr;
};

// A row as its nib makes it: a plain box holding a label, and a nested row with its own label.
// Everything a row reports for a click: its action, its control events and its kit click signal.
struct ClickLog {
    explicit ClickLog(HighlightableButton& row)
    {
        row.controlEvent().subscribe([this](rx::Unit) { ++events; }).disposed(bag);
        // The connection has no context object and lasts as long as the row, so the log must still
        // exist whenever the row can be clicked.
        QObject::connect(&row, &kit::Button::activated, [this] { ++activations; });
    }
    int events = 0;
    int activations = 0;
    rx::DisposeBag bag;
};

struct Row {
    Row()
    {
        row.resize(300, 40);
        // The label sits inside a plain widget that has no highlight state, so the row has to
        // search deeper than its direct children to reach it.
        auto* box = new QWidget(&row);
        label = new HighlightableTextField(QStringLiteral("Pause"), box);
        nested = new HighlightableButton(&row);
        nestedLabel = new HighlightableTextField(QStringLiteral("Next"), nested);
        // Set before any state change, so that this is the colour the label returns to after a
        // highlight.
        label->setTextColor(Qt::darkGreen);
        row.setEnabled(false);  // as the nib said; loading enables it
        row.awakeFromNib();
        nested->awakeFromNib();
    }
    // Listed from the outside in: the row, its label, the nested row, the nested label.
    std::vector<bool> highlights() const
    {
        return {row.isHighlighted(), label->isHighlighted(), nested->isHighlighted(), nestedLabel->isHighlighted()};
    }
    // The row is held by value and owns the views below through Qt parenting, so the raw pointers
    // are valid as long as this struct is.
    HighlightableButton row;
    HighlightableTextField* label;
    HighlightableButton* nested;
    HighlightableTextField* nestedLabel;
};

} // namespace

TEST(HighlightableButton, TheHighlightReachesEveryNestedViewAndLeavesWithThePointer)
{
    Row test;
    EXPECT_TRUE(test.row.isEnabled());
    EXPECT_TRUE(test.row.hasHighlightLayerInstalled());
    // Only the outer row is told of the pointer; the other three states can change only through
    // it.
    test.row.mouseEntered();
    EXPECT_EQ(test.highlights(), std::vector<bool>(4, true));
    EXPECT_EQ(test.row.highlightLayer().backgroundColor(), kit::selectedMenuItemColor());
    EXPECT_EQ(test.label->textColor(), kit::selectedMenuItemTextColor());
    test.row.mouseExited();
    EXPECT_EQ(test.highlights(), std::vector<bool>(4, false));
    EXPECT_EQ(test.row.highlightLayer().backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(test.label->textColor(), QColor(Qt::darkGreen));
}

TEST(HighlightableButton, ADisabledRowKeepsItsHighlightUntilEnabledAndExited)
{
    Row test;
    test.row.setEnabled(false);
    // Disabling travels down like the highlight does, reaching the label in the plain box and the
    // one in the nested row.
    EXPECT_FALSE(test.label->isEnabled());
    EXPECT_FALSE(test.nestedLabel->isEnabled());
    EXPECT_EQ(test.label->textColor(), kit::secondaryLabelColor());
    test.row.mouseEntered();
    EXPECT_FALSE(test.row.isHighlighted());

    test.row.setEnabled(true);
    test.row.mouseEntered();
    test.row.setEnabled(false);
    // A disabled row ignores the exit just as it ignored the entry above, so it stays lit after
    // the pointer has gone. Enabling it does not make up for the missed exit; the next exit clears
    // it.
    test.row.mouseExited();
    EXPECT_TRUE(test.row.isHighlighted());
    test.row.setEnabled(true);
    EXPECT_TRUE(test.row.isHighlighted());
    test.row.mouseExited();
    EXPECT_FALSE(test.row.isHighlighted());
}

TEST(HighlightableButton, APressActsWhenTheLastPositionBeforeTheReleaseWasInside)
{
    struct Case {
        const char* name;
        std::vector<QPoint> drags;
        QPoint release;
        bool acts;
    };
    const Case cases[] = {
        {"a click", {}, {20, 20}, true},
        {"dragged out and released outside", {{400, 20}}, {400, 20}, false},
        {"dragged out and back in", {{400, 20}, {30, 20}}, {30, 20}, true},
        // The release's own position does not count.
        {"released outside straight after a move inside", {{30, 20}}, {400, 20}, true},
    };
    for (const Case& c : cases) {
        kit::Window window(QRect(0, 0, 500, 100), kit::Window::Borderless);
        auto* row = new HighlightableButton(&window);
        row->setGeometry(0, 0, 300, 40);
        row->awakeFromNib();
        ActionTarget target;
        row->setTarget(&target);
        row->setAction("chosen");
        const ClickLog clicks(*row);
        window.show();
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
        for (const QPoint& point : c.drags) {
            // Built by hand to say that no button changed while the left one is held. It is sent
            // straight to the row, so the row hears of points such as (400, 20), past its width of
            // 300.
            QMouseEvent move(QEvent::MouseMove, point, row->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(row, &move);
        }
        QTest::mouseRelease(row, Qt::LeftButton, {}, c.release);
        // The action, the control event and the signal must each report once, or not at all; a
        // second report of one click would fail as well.
        EXPECT_EQ(target.count, c.acts ? 1 : 0) << c.name;
        EXPECT_EQ(clicks.events, c.acts ? 1 : 0) << c.name;
        EXPECT_EQ(clicks.activations, c.acts ? 1 : 0) << c.name;
        if (c.acts) {
            // The action's argument is the row itself, which lets one target serve several rows.
            EXPECT_EQ(target.from, row) << c.name;
        }
    }
}

// Code that binds the row's clicks, as the panel's rows are bound, needs no action to hear them.
TEST(HighlightableButton, WithoutAnActionAClickIsStillReportedAndWhileDisabledNothingIs)
{
    kit::Window window(QRect(0, 0, 500, 100), kit::Window::Borderless);
    auto* row = new HighlightableButton(&window);
    row->setGeometry(0, 0, 300, 40);
    ActionTarget target;
    // A target with no action: the click has nothing to invoke but must still reach both
    // observers.
    row->setTarget(&target);
    const ClickLog clicks(*row);
    window.show();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(clicks.events, 1);
    EXPECT_EQ(clicks.activations, 1);

    row->setAction("chosen");
    // An action is now set, so only the disabled state can hold the click back. The log's counts
    // stay at 1 from the first click instead of rising to 2.
    row->setEnabled(false);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(clicks.events, 1);
    EXPECT_EQ(clicks.activations, 1);
}

TEST(HighlightableButton, ARowMadeInCodeIsNotConfiguredButStillTracks)
{
    kit::Window window(QRect(0, 0, 500, 100), kit::Window::Borderless);
    auto* row = new HighlightableButton(&window);
    // With no awakeFromNib call this setting stands, whereas the nib path turns the row on.
    row->setEnabled(false);
    window.show();
    // Resized after the window is shown, so the tracking area has to follow the new bounds once
    // events are processed.
    row->setGeometry(0, 0, 300, 40);
    QApplication::processEvents();
    EXPECT_FALSE(row->hasHighlightLayerInstalled());
    EXPECT_FALSE(row->isEnabled());
    ASSERT_TRUE(row->trackingArea());
    EXPECT_EQ(row->trackingArea()->rect(), QRectF(0, 0, 300, 40));
    EXPECT_EQ(row->trackingArea()->options(),
              kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInKeyWindow | kit::TrackingArea::AssumeInside);
}

TEST(HighlightableTextField, TheNormalColourIsTakenAtTheFirstChangeAndTheLastWriterWins)
{
    HighlightableTextField label(QStringLiteral("Shuffle"));
    label.setTextColor(Qt::darkBlue);
    // The first state change: dark blue is remembered as the normal colour before the disabled
    // colour replaces it.
    label.setEnabled(false);
    EXPECT_EQ(label.normalColor(), QColor(Qt::darkBlue));
    EXPECT_EQ(label.textColor(), kit::secondaryLabelColor());
    // Highlighting a disabled label shows the highlight colour; clearing it, the normal one.
    label.setHighlighted(true);
    EXPECT_EQ(label.textColor(), kit::selectedMenuItemTextColor());
    // The label is still disabled here, yet it shows the normal colour and not the secondary one,
    // because clearing the highlight wrote last.
    label.setHighlighted(false);
    EXPECT_EQ(label.textColor(), QColor(Qt::darkBlue));
    // A later change by someone else is lost at the next state change.
    label.setTextColor(Qt::red);
    // The normal colour is remembered once and not read again, so the red set in between is
    // overwritten by dark blue.
    label.setEnabled(true);
    EXPECT_EQ(label.textColor(), QColor(Qt::darkBlue));
}

TEST(MouseTrackingView, HandlersOfTheEventsTypeRunInOrderOverASnapshot)
{
    MouseTrackingView view;
    std::vector<std::string> calls;
    // Each call is recorded as the name plus 1 for an entry or 0 for any other event, so "B0"
    // shows that B ran and was given the exit.
    const auto handler = [&](EventType type, std::string name) {
        return std::make_shared<MouseTrackingEventHandler>(type, [&calls, name, &view](MouseTrackingView& from, const kit::Event& event) {
            EXPECT_EQ(&from, &view);
            calls.push_back(name + std::to_string(event.type == kit::Event::MouseEntered));
        });
    };
    auto a = handler(EventType::mouseEntered, "A");
    auto b = handler(EventType::mouseExited, "B");
    auto c = handler(EventType::mouseEntered, "C");
    view.addEventHandlers({a, b, c});
    kit::Event entered;
    entered.type = kit::Event::MouseEntered;
    kit::Event exited;
    exited.type = kit::Event::MouseExited;
    view.mouseEntered(entered);
    view.mouseExited(exited);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "C1", "B0"}));

    // Twice registered runs twice; one removal takes the first only; an unknown one changes nothing.
    calls.clear();
    // The list is now a, b, c, a. An entry skips b and gives A, C, A.
    view.addEventHandlers({a});
    view.mouseEntered(entered);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "C1", "A1"}));
    // Removal matches the handler object, not its type. The first a goes, leaving b, c, a; the
    // handler named D was never added, so removing it leaves the three in place.
    view.removeEventHandler(a);
    view.removeEventHandler(handler(EventType::mouseEntered, "D"));
    ASSERT_EQ(view.handlers.size(), 3u);
    EXPECT_EQ(view.handlers[0], b);
    EXPECT_EQ(view.handlers[2], a);

    // A callback that removes its own handler finishes the dispatch under way.
    view.handlers.clear();
    calls.clear();
    auto self = std::make_shared<MouseTrackingEventHandler>();
    self->type = EventType::mouseEntered;
    self->callback = [&](MouseTrackingView& from, const kit::Event&) {
        calls.push_back("self");
        from.removeEventHandler(self);
    };
    view.addEventHandlers({self, c});
    // The first entry runs over a copy of the list, so c is still called after self has removed
    // itself. The second finds only c, which gives self, C1, C1.
    view.mouseEntered(entered);
    view.mouseEntered(entered);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "C1", "C1"}));
    self->callback = nullptr;
}

TEST(MouseTrackingView, OneAreaFollowsTheBounds)
{
    kit::Window window(QRect(0, 0, 500, 300), kit::Window::Borderless);
    auto* view = new MouseTrackingView(&window);
    window.show();
    view->setGeometry(10, 10, 100, 50);
    QApplication::processEvents();
    view->resize(200, 80);
    QApplication::processEvents();
    const auto areas = kit::MouseTracker::shared().trackingAreas(*view);
    // Two geometry changes must leave one area, not one for each change; a leftover would deliver
    // crossings twice.
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0], view->trackingArea());
    // The area is in the view's own coordinates, so it starts at 0, 0 although the view stands at
    // 10, 10 in the window.
    EXPECT_EQ(areas[0]->rect(), QRectF(0, 0, 200, 80));
    EXPECT_EQ(int(areas[0]->options()), 65);
}

TEST(PointerCrossings, ReachARowAndATrackingViewThroughTheirAreas)
{
    kit::Window window(QRect(0, 0, 500, 300));
    auto* row = new HighlightableButton(&window);
    row->setGeometry(10, 10, 300, 40);
    auto* label = new HighlightableTextField(QStringLiteral("Next"), row);
    row->awakeFromNib();
    auto* tracking = new MouseTrackingView(&window);
    tracking->setGeometry(10, 100, 200, 100);
    std::vector<EventType> heard;
    for (EventType type : {EventType::mouseEntered, EventType::mouseExited})
        tracking->addEventHandlers({std::make_shared<MouseTrackingEventHandler>(
            type, [&heard, type](MouseTrackingView&, const kit::Event&) { heard.push_back(type); })});
    window.show();
    // The row's area is active only in the key window, so without this the moves below would not
    // light it.
    window.makeKeyAndOrderFront();
    QApplication::processEvents();
    QWindow* handle = window.windowHandle();
    const QPoint origin = window.mapTo(&window, QPoint(0, 0));
    // Starts outside both views so that the next move is a real entry. The row covers x 10 to 310
    // and y 10 to 50, the tracking view x 10 to 210 and y 100 to 200. The path goes to the row at
    // (50, 30), the tracking view at (50, 150), then out, which gives one entry and one exit.
    QTest::mouseMove(handle, origin + QPoint(400, 250));
    QTest::mouseMove(handle, origin + QPoint(50, 30));
    EXPECT_TRUE(row->isHighlighted());
    EXPECT_TRUE(label->isHighlighted());
    QTest::mouseMove(handle, origin + QPoint(50, 150));
    EXPECT_FALSE(row->isHighlighted());
    QTest::mouseMove(handle, origin + QPoint(400, 250));
    EXPECT_EQ(heard, (std::vector<EventType>{EventType::mouseEntered, EventType::mouseExited}));
}

#include "HighlightTest.moc"

// As the application ends it deletes the pointer's tracker with its other children; a view that
// goes after it (held by a pending task, say) must not make a tracker again on an application
// that is going.
TEST(MouseTracking, AViewGoingAfterTheTrackerMakesNoNewOne)
{
    auto button = std::make_unique<HighlightableButton>();
    auto view = std::make_unique<MouseTrackingView>();
    // Both views exist, yet they share a single tracker, a child of the application.
    ASSERT_EQ(qApp->findChildren<kit::MouseTracker*>().size(), 1);
    // Stands in for the application deleting its children. The tracker stays gone after this test,
    // so code run later in the same process cannot count on finding it.
    delete qApp->findChildren<kit::MouseTracker*>().front();
    // Both destructors now run without a tracker, and any cleanup in them must look for one
    // without creating it.
    button.reset();
    view.reset();
    EXPECT_TRUE(qApp->findChildren<kit::MouseTracker*>().isEmpty()) << "a view going away made a tracker";
}
