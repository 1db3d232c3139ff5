/*
 * Implements a button that keeps its own state beside QAbstractButton and uses Qt only for input
 * tracking, text and icon. Clicks by mouse or keyboard arrive through the clicked signal, while
 * performClick and a press that acts at once call act directly. There the state changes first,
 * then activated is emitted and the action sent. Painting and sizeHint fill the same style option,
 * so what is measured matches what is drawn.
 */
#include "Button.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace velora::kit {

Button::Button(Type type, const QString& title, QWidget* parent) : QAbstractButton(parent), Control(static_cast<QObject&>(*this)), type_(type)
{
    setTitle(title);
    setFocusPolicy(Qt::StrongFocus);
    // Qt's own checking would change the state behind ours; every click comes through here.
    setCheckable(false);
    setAutoExclusive(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { act(); });
    installAccessibility();
    // Most buttons of the kit are drawn flat or by their own paint code, which shows no focus.
    showFocusRing(*this);
}

Button::~Button() = default;

void Button::setButtonType(Type type)
{
    // The types differ in size, as check boxes and radio buttons add an indicator, so the layout
    // has to ask again.
    type_ = type;
    updateGeometry();
    update();
}

void Button::setTitle(const QString& title)
{
    title_ = title;
    // QAbstractButton takes a single ampersand as a shortcut mark, so "Save & Quit" is passed on
    // as "Save && Quit". The unescaped title is kept apart for title().
    setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    updateGeometry();
    update();
}

void Button::setImage(const QIcon& image)
{
    setIcon(image);
    updateGeometry();
    update();
}

void Button::setBordered(bool bordered)
{
    bordered_ = bordered;
    updateGeometry();
    update();
}

void Button::setDefault(bool isDefault)
{
    default_ = isDefault;
    update();
}

void Button::setState(int state)
{
    // Any integer is accepted: 5 becomes on, 0 off, and -3 mixed, or on where mixed is not
    // allowed.
    const int normalized = state > 0 ? on : state < 0 ? (allowsMixed_ ? mixed : on) : off;
    // Done before the check for an unchanged state, so a radio button that is already on still
    // turns its siblings off.
    if (normalized == on && type_ == Type::Radio)
        turnOffOtherRadios();
    if (normalized == state_)
        return;
    state_ = normalized;
    update();
    QAccessible::State changed;
    // Marks which property changed, not its new value; it is therefore true when the button turns
    // off as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void Button::turnOffOtherRadios()
{
    if (!parentWidget())
        return;
    // Only direct children of the parent form the group, so radio buttons in nested containers
    // stay independent. Without a parent there is no group.
    for (Button* sibling : parentWidget()->findChildren<Button*>(Qt::FindDirectChildrenOnly))
        if (sibling != this && sibling->type_ == Type::Radio && sibling->state_ != off) {
            sibling->state_ = off;
            sibling->update();
        }
}

Event::Types Button::sendActionOn(Event::Types mask)
{
    const Event::Types previous = actionMask_;
    actionMask_ = mask;
    return previous;
}

void Button::performClick()
{
    act();
}

void Button::act()
{
    switch (type_) {
    case Type::Momentary: break;
    case Type::Toggle:
    case Type::Checkbox:
        // With mixed allowed the clicks go from off to mixed, to on and back to off; without it
        // they alternate between off and on.
        setState(state_ == on ? off : state_ == mixed ? on : allowsMixed_ ? mixed : on);
        break;
    // Clicking a radio button that is on leaves it on; only another one of the group turns it off.
    case Type::Radio: setState(on); break;
    }
    emit activated();
    sendAction();
}

void Button::mousePressEvent(QMouseEvent* event)
{
    // Acting on the press leaves no release to wait for: whatever the action opens (a menu
    // that grabs the mouse) may take it.
    if (event->button() == Qt::LeftButton && (actionMask_ & Event::LeftMouseDown)) {
        // The base class does not see this press, so the button does not go down and the release
        // brings no second action, even when the mask also holds left mouse up.
        event->accept();
        act();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Button::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the focused button, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, which must not count as a modifier
    // here.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled()) {
        event->accept();
        // Repeats of a held key are accepted but ignored, so holding Return clicks once.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

rx::ControlProperty<int> Button::stateProperty()
{
    return rx::controlProperty(
        this, &Button::activated, [](Button& button) { return button.state(); },
        [](Button& button, int state) { button.setState(state); });
}

void Button::initStyleOption(QStyleOptionButton& option) const
{
    option.initFrom(this);
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    if (isDown())
        option.state |= QStyle::State_Sunken;
    switch (type_) {
    case Type::Momentary: break;
    case Type::Toggle:
        // A toggle has no look of its own for mixed and is drawn as on.
        if (state_ != off)
            option.state |= QStyle::State_On;
        break;
    case Type::Checkbox:
    case Type::Radio:
        option.state |= state_ == on ? QStyle::State_On : state_ == mixed ? QStyle::State_NoChange : QStyle::State_Off;
        break;
    }
    if (!bordered_)
        option.features |= QStyleOptionButton::Flat;
    if (default_)
        option.features |= QStyleOptionButton::DefaultButton;
}

void Button::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(option);
    switch (type_) {
    case Type::Momentary:
    case Type::Toggle:
        if (bordered_)
            painter.drawControl(QStyle::CE_PushButton, option);
        else
            painter.drawControl(QStyle::CE_PushButtonLabel, option);
        break;
    case Type::Checkbox: painter.drawControl(QStyle::CE_CheckBox, option); break;
    case Type::Radio: painter.drawControl(QStyle::CE_RadioButton, option); break;
    }
}

QSize Button::sizeHint() const
{
    // The style may set the font while polishing, so this has to come before measuring.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(option);
    const QFontMetrics metrics = fontMetrics();
    // Empty text still counts one line of height, which keeps an icon-only button as tall as its
    // font. The mnemonic flag measures the doubled ampersand as the single one shown.
    const QSize textSize = text().isEmpty() ? QSize(0, metrics.height()) : metrics.size(Qt::TextShowMnemonic, text());
    int width = textSize.width();
    int height = textSize.height();
    if (!icon().isNull()) {
        // The gap of 4 is added only between an icon and text: an icon 16 wide beside text 40 wide
        // gives 60.
        width += iconSize().width() + (text().isEmpty() ? 0 : 4);
        height = std::max(height, iconSize().height());
    }
    if (type_ == Type::Checkbox || type_ == Type::Radio) {
        const bool radio = type_ == Type::Radio;
        const int indicator = style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, this);
        const int spacing = style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, this);
        const int indicatorHeight = style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &option, this);
        // The indicator and its spacing stand beside the label, so widths add up while the taller
        // of the two sets the height.
        return style()->sizeFromContents(radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &option,
                                         QSize(indicator + spacing + width, std::max(indicatorHeight, height)), this);
    }
    // No frame is drawn, so the style is not asked for its margins: content of 60 by 16 gives 64
    // by 20.
    if (!bordered_)
        return QSize(width + 4, height + 4);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

} // namespace velora::kit
