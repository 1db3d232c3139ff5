/*
 * Drives the kit's controls with synthetic key and mouse events, plain setters and a virtual
 * clock, then checks the values they report, their geometry and the pixels they paint. Tests that
 * send input build on the Shown fixture, which puts a view into an active window and counts action
 * calls in one Target. The other tests make their widgets directly, and where a widget is hidden
 * or never shown they run the layout by hand before reading geometry. Value streams are collected
 * into a list after subscribing, so the first entry is the current value and later ones are user
 * edits. Target has Q_OBJECT in a .cpp file, which is why the moc output is included at the very
 * end.
 */
#include "kit/Application.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/EdgePins.h"
#include "kit/ImageView.h"
#include "kit/ProgressIndicator.h"
#include "kit/SearchField.h"
#include "kit/Slider.h"
#include "kit/StackView.h"
#include "kit/TextField.h"
#include "kit/VisualEffectView.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "rx/operators/Subscribe.h"
#include "Printers.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;
using namespace std::chrono_literals;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the Qt types. The macros open that namespace when Qt is built with one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << '(' << rect.x() << ", " << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}
inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << 'x' << size.height();
}
QT_END_NAMESPACE

namespace {

class Target : public QObject {
    Q_OBJECT
public:
    int actions = 0;
    // Q_INVOKABLE puts act into the meta-object, so it can be called through the name "act" that
    // the tests pass as a string. Renaming it means changing those strings too, as the compiler
    // does not connect them.
    Q_INVOKABLE void act() { ++actions; }
};

// A fixed-size view for layouts.
class Box : public QWidget {
public:
    Box(int width, int height) : hint_(width, height) {}
    // A plain QWidget without a layout has an invalid size hint, so a layout would have no natural
    // size to work from.
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// GoogleTest builds a new fixture for each test, so target.actions starts from zero every time.
struct Shown : ::testing::Test {
    Window window{QRect(0, 0, 400, 300)};
    Target target;

    // Returns void because ASSERT_TRUE needs that. The wait matters: a widget gains keyboard focus
    // only in the active window, so tests call show() before setFocus() and their first key.
    void show(QWidget* content)
    {
        window.setContentView(content);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(Shown, TextPropertiesCarryTheCurrentTextThenUserEditsOnly)
{
    auto* content = new QWidget;
    auto* field = new TextField(QStringLiteral("ab"), content);
    field->setTarget(&target);
    field->setAction("act");
    show(content);
    QStringList seen;
    rx::DisposeBag bag;
    // Subscribing delivers "ab" at once, which is the first entry expected below.
    field->textProperty().asObservable().subscribe([&](const QString& text) { seen << text; }).disposed(bag);

    field->setFocus();
    // Keys go to the focus proxy, the widget that really holds the focus. End drops any selection
    // and moves the cursor behind "ab", so the "c" is appended and does not replace the text.
    QTest::keyClick(field->focusProxy(), Qt::Key_End);
    QTest::keyClicks(field->focusProxy(), "c");
    // Leaves no entry in seen, yet it is the text the next edit starts from: Backspace then
    // reports "set by cod".
    field->setStringValue(QStringLiteral("set by code"));
    EXPECT_EQ(target.actions, 0);
    QTest::keyClick(field->focusProxy(), Qt::Key_Backspace);
    QTest::keyClick(field->focusProxy(), Qt::Key_Return);

    EXPECT_EQ(seen, (QStringList{"ab", "abc", "set by cod"}));
    EXPECT_EQ(target.actions, 1);   // once editing ended, not per key
}

// Three typed characters make three actions without Return, where a plain text field waits for the
// end of editing. The text set by code afterwards leaves the count at three.
TEST_F(Shown, ASearchFieldSendsOnEveryEdit)
{
    auto* field = new SearchField;
    field->setTarget(&target);
    field->setAction("act");
    show(field);
    field->setFocus();
    QTest::keyClicks(field->focusProxy(), "sea");
    field->setStringValue(QStringLiteral("quiet"));
    EXPECT_EQ(target.actions, 3);
    EXPECT_EQ(field->stringValue(), QStringLiteral("quiet"));
}

TEST(TextField, ALabelShowsMarkupAsPlainText)
{
    TextField* label = TextField::label(QStringLiteral("<b>bold</b> &amp;"));
    // The label is made without a parent, so the test has to delete it.
    std::unique_ptr<TextField> owner(label);
    EXPECT_EQ(label->stringValue(), QStringLiteral("<b>bold</b> &amp;"));
    EXPECT_FALSE(label->attributedStringValue().isStyled());
    // Only a label that measures the tags and the entity as literal characters is wider than the
    // rendered "bold &".
    EXPECT_GT(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("bold &")));

    // The same string goes in as HTML this time: the tags turn into style and the entity into "&".
    // Setting a plain string afterwards has to drop that style again.
    label->setAttributedStringValue(AttributedString::html(QStringLiteral("<b>bold</b> &amp;")));
    EXPECT_EQ(label->stringValue(), QStringLiteral("bold &"));
    label->setStringValue(QStringLiteral("plain again"));
    EXPECT_FALSE(label->attributedStringValue().isStyled());
}

TEST_F(Shown, SliderValuesAreDoublesAndOnlyUserMovesAreReported)
{
    auto* slider = new Slider;
    slider->setMinValue(5);
    slider->setMaxValue(60);
    slider->setDoubleValue(30);
    slider->setTarget(&target);
    slider->setAction("act");
    show(slider);
    std::vector<double> seen;
    rx::DisposeBag bag;
    slider->valueProperty().asObservable().subscribe([&](double value) { seen.push_back(value); }).disposed(bag);

    slider->setDoubleValue(100);   // clamped, silent
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 60);
    // Moves the slider off its maximum. Left at 60, it would have nothing to change when End is
    // pressed, and neither a second value nor an action would come.
    slider->setDoubleValue(10);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], 30);
    EXPECT_DOUBLE_EQ(seen[1], 60);
    EXPECT_EQ(target.actions, 1);
}

// Seven marks over 0 to 7: the slider rests only on k * 7/6, whatever code sets or the user does.
TEST_F(Shown, ASliderWithTickMarkValuesOnlyRestsOnItsMarks)
{
    auto* slider = new Slider;
    slider->setMinValue(0);
    slider->setMaxValue(7);
    slider->setNumberOfTickMarks(7);
    slider->setAllowsTickMarkValuesOnly(true);
    show(slider);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    // Each value goes to the nearest mark after clamping. With marks 7/6 apart, 4.1 lies 0.6 above
    // 3.5 and about 0.57 below 14/3, so it moves up, while 6.3 is 5.4 steps and falls back to the
    // fifth mark, 35/6.
    const struct {
        double set;
        double rests;
    } cases[] = {{0, 0}, {1.0, 7.0 / 6}, {3.5, 3.5}, {4.1, 14.0 / 3}, {6.5, 7}, {6.3, 35.0 / 6}, {9, 7}, {-2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        slider->setDoubleValue(c.set);
        EXPECT_DOUBLE_EQ(slider->doubleValue(), c.rests);
    }

    std::vector<double> seen;
    rx::DisposeBag bag;
    slider->setDoubleValue(0);
    // skip(1) drops the current value that a subscription delivers first, leaving just the moves
    // made by the keys.
    slider->valueProperty().asObservable().skip(1).subscribe([&](double value) { seen.push_back(value); }).disposed(bag);
    slider->setFocus();
    // Right and PageUp both advance by a single mark, to 7/6 and then 7/3, so the page step is no
    // larger than the arrow step here. End goes to 7.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(seen, (std::vector<double>{7.0 / 6, 7.0 / 3, 7})) << "one mark per step";
}

TEST(ProgressIndicator, TurnsOnVirtualTimeWhileAnimating)
{
    auto scheduler = rx::TestScheduler::create();
    // The virtual clock is in place before the spinner exists and, being declared earlier,
    // outlives it. Time passes only in advanceBy, so the phases are exact and the test never
    // sleeps.
    const rx::TestSchedulerScope scope(scheduler);
    ProgressIndicator spinner;
    spinner.show();
    spinner.startAnimation();
    spinner.startAnimation();   // one clock, however often started
    scheduler->advanceBy(250ms);
    EXPECT_TRUE(spinner.isAnimating());
    // A second clock from the repeated start would have turned it twice as far, to 6.
    EXPECT_EQ(spinner.phase(), 3);
    spinner.stopAnimation();
    // Stopping keeps the phase where it was; it does not go back to 0.
    scheduler->advanceBy(1s);
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_EQ(spinner.phase(), 3);
}

TEST(ProgressIndicator, RestsWhileItsWindowIsHidden)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    QWidget window;
    auto* spinner = new ProgressIndicator(&window);
    spinner->startAnimation();
    scheduler->advanceBy(500ms);
    EXPECT_EQ(spinner->phase(), 0) << "turned before it was shown";

    window.show();
    scheduler->advanceBy(250ms);
    EXPECT_EQ(spinner->phase(), 3);
    // Hiding the window pauses the turning but does not end the animation: isAnimating() stays
    // true, and showing the window again resumes without another startAnimation(). The phase goes
    // on from 3 to 6.
    window.hide();
    scheduler->advanceBy(500ms);
    EXPECT_EQ(spinner->phase(), 3) << "turned while hidden";
    EXPECT_TRUE(spinner->isAnimating());
    window.show();
    scheduler->advanceBy(250ms);
    EXPECT_EQ(spinner->phase(), 6);
}

TEST(StackView, PlacesGravityAreasWithSpacingAndInsets)
{
    StackView stack(Qt::Horizontal);
    stack.setSpacing(10);
    stack.setEdgeInsets(QMargins(5, 4, 5, 4));
    auto* a = new Box(20, 10);
    auto* b = new Box(30, 20);
    auto* c = new Box(40, 10);
    auto* hidden = new Box(50, 10);
    stack.addArrangedSubview(a);
    stack.addArrangedSubview(hidden);
    stack.addArrangedSubview(b);
    stack.setViews({c}, StackView::Gravity::Trailing);
    // A hidden view takes neither width nor a gap, so the width is 120 and not 180. It still keeps
    // its place in arrangedSubviews().
    hidden->hide();
    EXPECT_EQ(stack.sizeHint(), QSize(5 + 20 + 10 + 30 + 10 + 40 + 5, 4 + 20 + 4));
    stack.resize(200, 28);
    // The stack is never shown, so the layout pass is requested explicitly.
    layoutSubtreeIfNeeded(stack);

    // Leading views follow each other from the left inset: b starts at 5 + 20 + 10 = 35. The
    // trailing view is measured from the right, 200 - 5 - 40 = 155. Boxes 10 high are centred in
    // the 20 px between the insets, 4 + 5 = 9.
    EXPECT_EQ(a->geometry(), QRect(5, 9, 20, 10));
    EXPECT_EQ(b->geometry(), QRect(35, 4, 30, 20));
    EXPECT_EQ(c->geometry(), QRect(155, 9, 40, 10));
    EXPECT_EQ(stack.arrangedSubviews(), (QList<QWidget*>{a, hidden, b, c}));

    StackView column(Qt::Vertical);
    column.setAlignment(StackView::Alignment::Fill);
    column.setSpacing(0);
    auto* top = new Box(10, 15);
    auto* middle = new Box(10, 25);
    column.addArrangedSubview(top);
    column.setViews({middle}, StackView::Gravity::Center);
    column.resize(60, 100);
    layoutSubtreeIfNeeded(column);
    // Fill stretches both boxes across the column to 60. The centre area ignores the box at the
    // top: (100 - 25) / 2 is 37.5, rounded down to 37.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 60, 15));
    EXPECT_EQ(middle->geometry(), QRect(0, 37, 60, 25));
}

TEST(StackView, AViewTakenOutOfTheStackLeavesTheArrangement)
{
    StackView stack;
    QWidget elsewhere;
    auto* moved = new Box(10, 10);
    auto* deleted = new Box(10, 10);
    auto* kept = new Box(10, 10);
    stack.setViews({moved, deleted, kept}, StackView::Gravity::Center);
    // Reparenting and deleting both happen behind the stack's back, and the arrangement has to
    // notice each without a call to removeArrangedSubview().
    moved->setParent(&elsewhere);
    delete deleted;
    EXPECT_EQ(stack.arrangedSubviews(), QList<QWidget*>{kept});

    stack.removeArrangedSubview(kept);
    EXPECT_TRUE(stack.arrangedSubviews().isEmpty());
    // Removal ends the arrangement only. The view remains a child of the stack, which therefore
    // still deletes it.
    EXPECT_EQ(kept->parentWidget(), &stack);
}

TEST(EdgePins, KeepTheViewAtItsInsetsAsTheSuperviewAndConstantsChange)
{
    QWidget parent;
    parent.resize(200, 100);
    parent.show();   // a hidden widget hears of its resize only when shown
    auto* child = new Box(40, 30);
    // A child added to a visible parent stays hidden until show() is called, so the pins are
    // placing a hidden view here.
    child->setParent(&parent);
    EdgePins& pins = EdgePins::pin(*child, QMargins(10, 5, 10, 5));
    layoutSubtreeIfNeeded(parent);
    EXPECT_EQ(child->geometry(), QRect(10, 5, 180, 90));

    parent.resize(300, 100);
    // No layout call is needed after a resize of the shown parent. The changed constant below does
    // need one; it takes the height to 100 - 20 - 5 = 75.
    EXPECT_EQ(child->geometry(), QRect(10, 5, 280, 90));
    pins.top().setConstant(20);
    layoutSubtreeIfNeeded(parent);
    EXPECT_EQ(child->geometry(), QRect(10, 20, 280, 75));

    auto* badge = new Box(40, 30);
    badge->setParent(&parent);
    // With two edges pinned the size is left to the view, so the badge keeps its 40x30 hint and is
    // placed from the lower right corner.
    EdgePins::pin(*badge, QMargins(0, 0, 8, 6), Qt::BottomEdge | Qt::RightEdge);
    layoutSubtreeIfNeeded(parent);
    EXPECT_EQ(badge->geometry(), QRect(300 - 8 - 40, 100 - 6 - 30, 40, 30));
}

// A banner sized by its own layout, pinned to the bottom: its text grows a line, and the banner
// grows upwards, its bottom still at the inset rather than below the superview's edge.
TEST(EdgePins, KeepTheInsetWhenTheViewsOwnContentChangesItsSize)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    auto* banner = new QWidget(&parent);
    auto* column = new QVBoxLayout(banner);
    // SetFixedSize makes the layout resize the banner to its own size hint, so the size changes
    // from inside and not through the pins. The fixed label width makes longer text grow in
    // height.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel(QStringLiteral("One line"), banner);
    text->setWordWrap(true);
    text->setFixedWidth(120);
    column->addWidget(text);
    EdgePins::pin(*banner, QMargins(0, 0, 0, 10), Qt::BottomEdge);
    banner->show();
    // Layout requests are posted events, so the banner gets its size and place only once the event
    // loop has run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int oneLine = banner->height();
    // QRect::bottom() is y + height - 1, hence the extra 1: the last row of pixels is 189.
    ASSERT_EQ(banner->geometry().bottom(), 200 - 10 - 1);

    text->setText(QStringLiteral("Several words that wrap onto more than one line in so narrow a label"));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(banner->height(), oneLine);
    EXPECT_EQ(banner->geometry().bottom(), 200 - 10 - 1) << "the banner runs " << banner->geometry().bottom() - 189
                                                         << " px past its inset";
}

TEST(ImageView, ScalesAsTheModeSays)
{
    QPixmap picture(40, 20);
    picture.fill(Qt::red);
    // The picture is 40x20. ProportionallyDown never enlarges it and halves it for a 20x20 view,
    // ProportionallyUpOrDown grows it by 2.5 until the width fits, and None keeps its size even
    // where it exceeds the view.
    const struct {
        ImageView::Scaling scaling;
        QSize view;
        QSize drawn;
    } cases[] = {
        {ImageView::Scaling::ProportionallyDown, {100, 100}, {40, 20}},
        {ImageView::Scaling::ProportionallyDown, {20, 20}, {20, 10}},
        {ImageView::Scaling::ProportionallyUpOrDown, {100, 100}, {100, 50}},
        {ImageView::Scaling::AxesIndependently, {100, 100}, {100, 100}},
        {ImageView::Scaling::None, {10, 10}, {40, 20}},
    };
    for (const auto& c : cases) {
        ImageView view;
        view.setImage(QIcon(picture));
        view.setImageScaling(c.scaling);
        view.resize(c.view);
        EXPECT_EQ(view.drawnSize(), c.drawn) << int(c.scaling) << " in " << c.view.width();
    }
    ImageView empty;
    EXPECT_TRUE(empty.drawnSize().isEmpty());
}

TEST(VisualEffectView, AMaskCutsTheTranslucentFillToItsShape)
{
    QPixmap mask(20, 20);
    mask.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used as a mask. Only the left half
        // becomes opaque.
        QPainter painter(&mask);
        painter.fillRect(0, 0, 10, 20, Qt::black);
    }
    // The unmasked pass is the control: it shows that the right half is filled when no mask cuts
    // it away.
    for (const bool masked : {false, true}) {
        VisualEffectView view;
        view.setMaterial(VisualEffectView::Material::Dark);
        view.setState(VisualEffectView::State::Active);
        if (masked)
            view.setMaskImage(QIcon(mask));
        view.resize(20, 20);
        QImage drawn(20, 20, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren alone leaves out DrawWindowBackground, so no window background is painted
        // under the fill, and the alpha read from the transparent image is that of the fill
        // itself.
        view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor inside = drawn.pixelColor(5, 10);
        EXPECT_EQ(inside.alpha(), view.fillColor().alpha()) << masked;
        EXPECT_LT(inside.alpha(), 255);   // translucent, standing in for the blur
        EXPECT_EQ(drawn.pixelColor(15, 10).alpha(), masked ? 0 : inside.alpha()) << masked;
    }
}

TEST_F(Shown, AClickRecognizerActsOnAClickInsideWhileEnabled)
{
    auto* view = new QWidget;
    auto* recognizer = new ClickGestureRecognizer(&target, "act");
    recognizer->attach(*view);
    show(view);

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(target.actions, 1);
    // None of the next three gestures may count: a release far outside the 400 px window, a click
    // with the right button, and a click while the recognizer is disabled.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(1000, 10));   // dragged out
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(10, 10));
    recognizer->setEnabled(false);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(target.actions, 1);
    recognizer->setEnabled(true);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(12, 14));
    EXPECT_EQ(target.actions, 2);
    // The location is that of the latest click, in the coordinates of the view.
    EXPECT_EQ(recognizer->location(), QPointF(12, 14));
}

} // namespace

#include "ControlsTest.moc"
