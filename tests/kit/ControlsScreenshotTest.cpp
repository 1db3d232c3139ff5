/*
 * Puts the kit's controls on a real display, partly for a person to look at and partly to check
 * pixels and positions. The first test fills a window with rows of controls, opens a sharing
 * picker over it and saves a picture of the screen. The other two compare rendered pixels: a label
 * at its size hint against a wider one, and the edge of a focused control against the highlight
 * colour. They need a display that exposes and activates windows, and they save their pictures in
 * the current directory.
 */
#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/Color.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/MenuItem.h"
#include "kit/ProgressIndicator.h"
#include "kit/RichText.h"
#include "kit/SearchField.h"
#include "kit/SharingService.h"
#include "kit/SharingServicePicker.h"
#include "kit/Slider.h"
#include "kit/StackView.h"
#include "kit/TextField.h"
#include "kit/VisualEffectView.h"
#include "kit/Window.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// Mixed is allowed before the state is set, so that a caller can pass Button::mixed. The button
// has no parent yet and is adopted by the row it is put in.
Button* button(Button::Type type, const QString& title, int state = Button::off, bool enabled = true)
{
    auto* made = new Button(type, title);
    made->setAllowsMixedState(true);
    made->setState(state);
    made->setEnabled(enabled);
    return made;
}

// Returns the stack without a parent; adding it to the grid gives it one.
QWidget* row(std::initializer_list<QWidget*> views)
{
    auto* stack = new StackView(Qt::Horizontal);
    stack->setSpacing(12);
    for (QWidget* view : views)
        stack->addArrangedSubview(view);
    return stack;
}

// Every control in its states, and the sharing picker open above the share button; the
// picture is saved for a person to look at.
TEST(ControlsScreenshot, EachControlInItsStatesAndAnOpenPicker)
{
    Window window(QRect(40, 140, 660, 400));
    window.setWindowTitle(QStringLiteral("Controls"));
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(14);
    int line = 0;
    // Puts a caption in column 0 and the control in column 1 of the same row. The line is advanced
    // only in the second call, after both have used it.
    auto add = [&](const QString& name, QWidget* view) {
        TextField* label = TextField::label(name);
        label->setTextColor(secondaryLabelColor());
        grid->addWidget(label, line, 0);
        grid->addWidget(view, line++, 1);
    };

    auto* share = new Button(Button::Type::Momentary);
    share->setImage(imageNamed(QStringLiteral("Share")));
    share->setBordered(false);
    // Acts on the press and not, as buttons usually do, on the release.
    share->sendActionOn(Event::LeftMouseDown);
    add(QStringLiteral("Buttons"), row({button(Button::Type::Momentary, QStringLiteral("Set Desktop")),
                                       button(Button::Type::Momentary, QStringLiteral("Disabled"), Button::off, false),
                                       button(Button::Type::Toggle, QStringLiteral("Toggle on"), Button::on),
                                       button(Button::Type::Toggle, QStringLiteral("Toggle off")), share}));
    add(QStringLiteral("Check boxes"), row({button(Button::Type::Checkbox, QStringLiteral("On"), Button::on),
                                           button(Button::Type::Checkbox, QStringLiteral("Off")),
                                           button(Button::Type::Checkbox, QStringLiteral("Mixed"), Button::mixed),
                                           button(Button::Type::Checkbox, QStringLiteral("Disabled"), Button::on, false)}));
    auto* radios = new QWidget;
    auto* radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [title, state] : {std::pair{"Same", Button::off}, {"One at a time", Button::on}, {"Few at a time", Button::off}})
        radioRow->addWidget(new Button(Button::Type::Radio, QString::fromLatin1(title)));
    radioRow->addStretch();
    // Done after all three share a parent, so the state is set on a complete group. Children are
    // found in the order they were added, which makes index 1 "One at a time".
    radios->findChildren<Button*>().at(1)->setState(Button::on);
    add(QStringLiteral("Radios"), radios);

    auto* field = new TextField(QStringLiteral("Editable text"));
    auto* empty = new TextField;
    empty->setPlaceholderString(QStringLiteral("Placeholder"));
    auto* search = new SearchField;
    search->setStringValue(QStringLiteral("mountains"));
    add(QStringLiteral("Fields"), row({field, empty, search}));
    TextField* plain = TextField::label(QStringLiteral("A label with <b>markup</b> shown as text"));
    plain->setFont(systemFont(13, FontWeight::Medium));
    add(QStringLiteral("Label"), plain);
    TextField* rich = TextField::label({});
    rich->setWraps(true);
    // The resource is dereferenced without a check, so it must be present for this test to run.
    rich->setAttributedStringValue(*richTextResource(QStringLiteral("RollSectionIntro.rtfd")));
    add(QStringLiteral("Rich text"), rich);

    auto* slider = new Slider;
    slider->setDoubleValue(0.3);
    slider->setMinimumWidth(200);
    auto* spinner = new ProgressIndicator;
    spinner->setMinimumSize(24, 24);
    spinner->startAnimation();
    add(QStringLiteral("Slider, progress"), row({slider, spinner}));

    auto* icons = new StackView(Qt::Horizontal);
    icons->setSpacing(10);
    for (const char* name : {"Back", "Play", "Pause", "Close", "Copy_share", "Email_share"}) {
        auto* icon = new ImageView;
        icon->setImage(tinted(imageNamed(QString::fromLatin1(name)), selectedMenuItemColor()));
        icon->setFixedSize(20, 20);
        icons->addArrangedSubview(icon);
    }
    auto* picture = new ImageView;
    picture->setImage(imageNamed(QStringLiteral("roll_empty")));
    picture->setImageScaling(ImageView::Scaling::ProportionallyUpOrDown);
    picture->setFixedSize(64, 48);
    auto* effect = new VisualEffectView;
    effect->setMaterial(VisualEffectView::Material::Dark);
    effect->setFixedSize(140, 48);
    // The label is a child of the effect view and in no layout, so its place is given by hand: 14
    // px above, 20 of height and 14 below fill the 48 px.
    TextField* onEffect = TextField::label(QStringLiteral("Effect view"), effect);
    onEffect->setTextColor(Qt::white);
    onEffect->setGeometry(12, 14, 120, 20);
    add(QStringLiteral("Images, effect"), row({icons, picture, effect}));
    // By now line is the row after the last one. Letting that empty row take the spare height
    // keeps the controls together at the top.
    grid->setRowStretch(line, 1);

    window.setContentView(content);
    window.show();
    window.activateWindow();
    // The picture is taken from the screen, so the window has to be there first; the short wait
    // after it lets pending events and painting finish.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    auto copy = std::make_shared<SharingService>(QStringLiteral("Copy Link"), imageNamed(QStringLiteral("Copy_share")), QIcon(),
                                                 [] {});
    // Appends its own service to the proposed ones, so the menu in the picture shows an added
    // entry next to the usual ones. The service's action does nothing.
    struct Delegate : SharingServicePickerDelegate {
        std::shared_ptr<SharingService> copy;
        QList<std::shared_ptr<SharingService>> sharingServicesForItems(SharingServicePicker&, const QList<QVariant>&,
                                                                       QList<std::shared_ptr<SharingService>> proposed) override
        {
            return proposed << copy;
        }
    } delegate;
    delegate.copy = copy;
    // Declared after the delegate it points to, so it is destroyed first.
    SharingServicePicker picker({QVariant(QUrl(QStringLiteral("https://velora.example/p/1")))});
    picker.setDelegate(&delegate);
    // Anchors the menu to the top edge of the button, which the check on its position below relies
    // on.
    picker.show(share->rect(), share, RectEdge::MinY);
    ASSERT_TRUE(picker.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.menu().qMenu()));
    QTest::qWait(100);

    // Takes the whole screen, because the menu is a window of its own and would be missing from a
    // picture of the main window.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = QDir::current().filePath(QStringLiteral("kit-controls.png"));
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << path.toStdString() << '\n';
    // The menu must end above the button, with one pixel of overlap allowed: if the button's top
    // is at y = 300, the menu's last line may be at 300 but not at 301.
    EXPECT_LT(picker.menu().qMenu()->geometry().bottom(), share->mapToGlobal(QPoint(0, 0)).y() + 1);
    picker.close();
}

} // namespace

// Fractional glyph widths on a real display: a label laid out at its size hint shows its whole
// text, not an ellipsis.
TEST(ControlsOnDisplay, ALabelAtItsSizeHintShowsItsWholeText)
{
    // Renders each text twice, at the hinted size and 40 px wider, and compares the part both have
    // in common. If the hint were too narrow, the shortened text would differ from the one that
    // had room to spare.
    for (const QString& text : {QStringLiteral("10"), QStringLiteral("137"), QStringLiteral("Roll 24")}) {
        std::unique_ptr<TextField> label(TextField::label(text));
        label->setFont(systemFont(13));
        // Read after the font is set, since the hint depends on it.
        const QSize hint = label->sizeHint();
        label->resize(hint);
        QImage exact(hint, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so both pictures are filled alike before they are
        // compared.
        exact.fill(Qt::white);
        label->render(&exact);
        label->resize(hint.width() + 40, hint.height());
        QImage wide(label->size(), QImage::Format_ARGB32);
        wide.fill(Qt::white);
        label->render(&wide);
        EXPECT_TRUE(exact == wide.copy(QRect(QPoint(), hint))) << text.toStdString();
    }
}

// What a keyboard user sees: Tab to a view that draws no focus of its own (a flat image button,
// a view acting as a button) rings it in the highlight colour; the picture is saved.
TEST(ControlsOnDisplay, TheKeyboardFocusShowsAsARingAroundControlsThatDrawNone)
{
    Window window(QRect(40, 40, 240, 120));
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    auto* first = new Button(Button::Type::Momentary, QStringLiteral("First"), content);
    first->move(20, 40);
    auto* share = new Button(Button::Type::Momentary, {}, content);
    share->setBordered(false);
    share->setImage(QIcon(imageNamed(QStringLiteral("Search"))));
    share->setToolTip(QStringLiteral("Share"));
    share->setGeometry(120, 40, 32, 32);
    auto* heart = new QWidget(content);
    heart->setGeometry(180, 40, 32, 32);
    makePressable(*heart, [] {});
    window.setContentView(content);
    window.show();
    window.activateWindow();
    // Focus and the active palette colours belong to the active window, so exposure alone would
    // not be enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QColor highlight = content->palette().color(QPalette::Active, QPalette::Highlight);
    // Just outside the control's left edge, half-way down.
    const auto ringShows = [&](QWidget* control) {
        const QImage shot = window.grab().toImage();
        const QColor edge = shot.pixelColor(control->geometry().left() - 1, control->geometry().center().y());
        return std::abs(edge.red() - highlight.red()) + std::abs(edge.green() - highlight.green())
                   + std::abs(edge.blue() - highlight.blue()) < 60;
    };
    // Starts on the first button, so that one Tab leads to the share button and the next to the
    // heart, in the order they were created.
    first->setFocus(Qt::TabFocusReason);
    // The list names its element type because the two pointers differ in type and none could be
    // deduced from them.
    for (QWidget* control : std::initializer_list<QWidget*>{share, heart}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Stops if focus went elsewhere, since looking for a ring around this control would then
        // mean nothing.
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(ringShows(control)) << control->toolTip().toStdString();
    }
    const QString path = QDir::current().filePath(QStringLiteral("kit-focus-ring.png"));
    // Taken after the loop, so the saved picture shows the ring around the last control.
    window.grab().save(path);
    std::cout << "screenshot: " << path.toStdString() << '\n';
}
