#include "Accessibility.h"

#include "kit/Button.h"
#include "kit/FocusRing.h"
#include "kit/TextField.h"
#include "kit/Window.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace velora::kit {

namespace {

const char* const roleKey = "velora.kit.accessibilityRole";
const char* const checkedKey = "velora.kit.accessibilityChecked";
const char* const askedPolicyKey = "velora.kit.askedFocusPolicy";
const char* const outOfSightKey = "velora.kit.outOfSight";

bool isOutOfSight(const QWidget& view)
{
    return view.property(outOfSightKey).toBool();
}

// What a pressable view does on Space, Return, Enter and a screen reader's press.
class Pressable : public QObject {
public:
    Pressable(QWidget& view, std::function<void()> press) : QObject(&view), press_(std::move(press))
    {
        setObjectName(QStringLiteral("velora.kit.pressable"));
        view.installEventFilter(this);
    }

    void press() const
    {
        if (press_)
            press_();
    }
    void setPress(std::function<void()> press) { press_ = std::move(press); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool activates = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                               || key->key() == Qt::Key_Select;
        // Keys a child of the view let through are not for it.
        if (!activates || !enabled_ || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || !static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Space acts on its release, as buttons do; Return at once. Held keys repeat nothing.
        const bool onRelease = key->key() == Qt::Key_Space;
        if (!key->isAutoRepeat() && onRelease == (event->type() == QEvent::KeyRelease))
            press();
        return true;
    }

private:
    std::function<void()> press_;
    bool enabled_ = true;
};

Pressable* pressableOf(const QWidget& view)
{
    return view.findChild<Pressable*>(QStringLiteral("velora.kit.pressable"), Qt::FindDirectChildrenOnly);
}

// A pressable view that acts now: one turned off is what it shows, no button.
Pressable* actingPressableOf(const QWidget& view)
{
    Pressable* pressable = pressableOf(view);
    return pressable && pressable->isEnabled() ? pressable : nullptr;
}

QString plain(const QString& text)
{
    QString stripped = text;
    // A mnemonic mark is no part of the name.
    stripped.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    return stripped;
}

// A button with no name of its own is named by the words it shows, as the web names its buttons.
QString nameFromContent(const QWidget& view)
{
    QStringList words;
    for (const QWidget* child : view.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&view))
            continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            text = Qt::mightBeRichText(label->text()) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                      : plain(label->text());
        else if (const auto* field = qobject_cast<const TextField*>(child); field && !field->isEditable())
            text = field->stringValue();
        if (!text.trimmed().isEmpty())
            words << text.trimmed();
    }
    return words.join(QLatin1Char(' '));
}

// A view of the kit, or one a screen gave a role or made pressable.
class ViewAccessible : public QAccessibleWidget {
public:
    explicit ViewAccessible(QWidget* view, QAccessible::Role role = QAccessible::Client) : QAccessibleWidget(view, role) {}

    QAccessible::Role role() const override
    {
        const QVariant set = widget()->property(roleKey);
        if (set.isValid())
            return QAccessible::Role(set.toInt());
        if (actingPressableOf(*widget()))
            return QAccessible::Button;
        return ownRole();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (isOutOfSight(*widget())) {
            state.invisible = true;
            state.offscreen = true;
        }
        const QVariant checked = widget()->property(checkedKey);
        if (checked.isValid() && role() == QAccessible::PageTab) {
            // A tab is selected, not checked.
            state.selectable = true;
            state.selected = checked.toBool();
        } else if (checked.isValid()) {
            state.checkable = true;
            state.checked = checked.toBool();
            // Qt has no toggle button role: a button that stays in says "pressed", as toggles do.
            state.pressed = state.pressed || (role() == QAccessible::Button && state.checked);
        }
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (name.isEmpty())
                name = ownName();
            if (name.isEmpty() && actingPressableOf(*widget()))
                name = nameFromContent(*widget());
            if (name.isEmpty())
                name = widget()->toolTip();
            return name.isEmpty() ? QAccessibleWidget::text(t) : name;
        }
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()
            && text(QAccessible::Name) == widget()->toolTip())
            return {};
        return QAccessibleWidget::text(t);
    }

    // What lies out of sight is read by nobody, its words included.
    int childCount() const override { return isOutOfSight(*widget()) ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return isOutOfSight(*widget()) ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return isOutOfSight(*widget()) ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (canPress()) {
            names.prepend(pressAction());
            if (state().checkable)
                names.prepend(toggleAction());
        }
        return names;
    }

    void doAction(const QString& action) override
    {
        if (canPress() && (action == pressAction() || action == toggleAction()))
            press();
        else
            QAccessibleWidget::doAction(action);
    }

protected:
    virtual QAccessible::Role ownRole() const
    {
        if (qobject_cast<QLabel*>(widget()))
            return QAccessible::StaticText;
        // A window of ours is a frame, as the desktop's own are; a dialog or an alert says so.
        if (qobject_cast<Window*>(widget()))
            return QAccessible::Window;
        return QAccessibleWidget::role();
    }
    virtual QString ownName() const
    {
        if (const auto* label = qobject_cast<QLabel*>(widget()))
            return plain(label->text());
        if (const auto* button = qobject_cast<QAbstractButton*>(widget()))
            return plain(button->text());
        return {};
    }
    virtual bool canPress() const
    {
        return (actingPressableOf(*widget()) || qobject_cast<QAbstractButton*>(widget())) && widget()->isEnabled();
    }
    virtual void press()
    {
        if (const Pressable* pressable = actingPressableOf(*widget()))
            pressable->press();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            button->click();
    }
};

class ButtonAccessible : public ViewAccessible {
public:
    explicit ButtonAccessible(Button* button) : ViewAccessible(button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = ViewAccessible::state();
        state.pressed = button().isDown();
        if (button().buttonType() != Button::Type::Momentary) {
            state.checkable = true;
            state.checked = button().state() == Button::on;
            state.checkStateMixed = button().state() == Button::mixed;
            state.pressed = state.pressed || (button().buttonType() == Button::Type::Toggle && state.checked);
        }
        return state;
    }

protected:
    QAccessible::Role ownRole() const override
    {
        switch (button().buttonType()) {
        case Button::Type::Checkbox: return QAccessible::CheckBox;
        case Button::Type::Radio: return QAccessible::RadioButton;
        case Button::Type::Momentary:
        case Button::Type::Toggle: break;
        }
        return QAccessible::Button;
    }
    QString ownName() const override { return button().title(); }
    bool canPress() const override { return button().isEnabled(); }
    void press() override { button().click(); }

private:
    Button& button() const { return *static_cast<Button*>(widget()); }
};

// A label says its text; an editable field is the box of its editor, which says the name. A
// label's editor, hidden, is no part of it: nothing in a label is editable.
class TextFieldAccessible : public ViewAccessible {
public:
    explicit TextFieldAccessible(TextField* field) : ViewAccessible(field) {}

    int childCount() const override { return field().isEditable() ? ViewAccessible::childCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return field().isEditable() ? ViewAccessible::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return field().isEditable() ? ViewAccessible::indexOfChild(child) : -1;
    }

protected:
    QAccessible::Role ownRole() const override
    {
        return field().isEditable() ? QAccessible::Grouping : QAccessible::StaticText;
    }
    QString ownName() const override
    {
        if (!field().isEditable())
            return field().stringValue();
        const QWidget* editor = field().focusProxy();
        return editor ? editor->accessibleName() : QString();
    }

private:
    TextField& field() const { return *static_cast<TextField*>(widget()); }
};

QAccessibleInterface* kitInterface(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* button = qobject_cast<Button*>(widget))
        return new ButtonAccessible(button);
    if (auto* field = qobject_cast<TextField*>(widget))
        return new TextFieldAccessible(field);
    if (widget->property(roleKey).isValid() || widget->property(checkedKey).isValid() || pressableOf(*widget)
        || isOutOfSight(*widget) || qobject_cast<Window*>(widget))
        return new ViewAccessible(widget);
    return nullptr;
}

// Qt keeps the interface it made for a view, often as the view is built (a name set makes one):
// one made before the view became a button of ours is made again, as ours.
void renew(QWidget& view)
{
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view);
    if (made && !dynamic_cast<ViewAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// Announces its notice each time it shows.
class AlertAnnouncer : public QObject {
public:
    explicit AlertAnnouncer(QWidget& notice) : QObject(&notice)
    {
        setObjectName(QStringLiteral("velora.kit.alert"));
        notice.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Show) {
            auto& notice = *static_cast<QWidget*>(watched);
            QWidget& first = firstTabStop(notice);
            if (&first != &notice)
                first.setFocus(Qt::OtherFocusReason);
            QAccessibleEvent alert(&notice, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
        return false;
    }
};

void notifyState(QWidget& view, void (*mark)(QAccessible::State&))
{
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(&view, changed);
    QAccessible::updateAccessibility(&event);
}

// Qt tells a widget's focus once its focus-in handler has run, and that handler may have passed
// the focus on (a collection view hands it to an item): a reader would hear the container after
// the item and take the container for the focus. A focus that has already moved on is not told.
void tellReaders(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && event->child() < 0 && event->object() && event->object()->isWidgetType()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != event->object())
            return;
    }
    // Qt hands an event to the platform only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tellReaders);
}

} // namespace

QWidget& firstTabStop(QWidget& view)
{
    const auto reached = [&](const QWidget& widget) {
        return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && widget.isVisibleTo(view.window())
               && !widget.focusProxy();
    };
    if (reached(view))
        return view;
    for (QWidget* at = view.nextInFocusChain(); at && at != &view; at = at->nextInFocusChain())
        if (view.isAncestorOf(at) && reached(*at))
            return *at;
    return view;
}

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitInterface);
        QAccessible::installUpdateHandler(tellReaders);
        return true;
    }();
    (void)installed;
}

void setAccessibilityLabel(QWidget& view, const QString& label)
{
    installAccessibility();
    view.setAccessibleName(label);
    // A field's editor is what takes the focus and is read.
    if (QWidget* proxy = view.focusProxy())
        proxy->setAccessibleName(label);
}

void setAccessibilityRole(QWidget& view, QAccessible::Role role)
{
    installAccessibility();
    view.setProperty(roleKey, int(role));
    renew(view);
}

void setAccessibilityChecked(QWidget& view, std::optional<bool> checked)
{
    installAccessibility();
    const QVariant before = view.property(checkedKey);
    view.setProperty(checkedKey, checked ? QVariant(*checked) : QVariant());
    renew(view);
    if (before != view.property(checkedKey))
        notifyState(view, [](QAccessible::State& state) { state.checked = true; });
}

void makeAlert(QWidget& notice)
{
    setAccessibilityRole(notice, QAccessible::AlertMessage);
    if (!notice.findChild<AlertAnnouncer*>(QStringLiteral("velora.kit.alert"), Qt::FindDirectChildrenOnly))
        new AlertAnnouncer(notice);
}

void setAccessibilityInSight(QWidget& view, bool inSight)
{
    installAccessibility();
    if (isOutOfSight(view) != inSight)
        return;
    view.setProperty(outOfSightKey, inSight ? QVariant() : QVariant(true));
    renew(view);
    if (!view.isVisible())
        return;
    // Readers hear a view come and go as they would a view shown or hidden; an alert is heard.
    QAccessibleEvent told(&view, inSight ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&told);
    if (inSight && view.property(roleKey).toInt() == QAccessible::AlertMessage) {
        QAccessibleEvent alert(&view, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void makePressable(QWidget& view, std::function<void()> press)
{
    installAccessibility();
    if (Pressable* pressable = pressableOf(view))
        pressable->setPress(std::move(press));
    else
        new Pressable(view, std::move(press));
    renew(view);
    setPressableEnabled(view, true);
    showFocusRing(view);
}

bool isPressable(const QWidget& view)
{
    return pressableOf(view) != nullptr;
}

void setFocusPolicyOf(QWidget& view, Qt::FocusPolicy policy)
{
    if (view.property(askedPolicyKey).isValid()) {
        view.setProperty(askedPolicyKey, int(policy));
        view.setFocusPolicy(Qt::FocusPolicy(policy & ~Qt::TabFocus));
    } else {
        view.setFocusPolicy(policy);
    }
}

Qt::FocusPolicy askedFocusPolicy(const QWidget& view)
{
    const QVariant asked = view.property(askedPolicyKey);
    return asked.isValid() ? Qt::FocusPolicy(asked.toInt()) : view.focusPolicy();
}

void holdBackTabFocus(QWidget& view)
{
    // Held back already, and not given Tab focus since.
    if (view.property(askedPolicyKey).isValid() && !(view.focusPolicy() & Qt::TabFocus))
        return;
    view.setProperty(askedPolicyKey, int(view.focusPolicy()));
    view.setFocusPolicy(Qt::FocusPolicy(view.focusPolicy() & ~Qt::TabFocus));
}

void restoreTabFocus(QWidget& view)
{
    const QVariant asked = view.property(askedPolicyKey);
    if (!asked.isValid())
        return;
    view.setProperty(askedPolicyKey, QVariant());
    view.setFocusPolicy(Qt::FocusPolicy(asked.toInt()));
}

void setPressableEnabled(QWidget& view, bool enabled)
{
    Pressable* pressable = pressableOf(view);
    if (!pressable)
        return;
    pressable->setEnabled(enabled);
    // Tab reaches it; a click leaves the keyboard where the user was typing.
    setFocusPolicyOf(view, enabled ? Qt::TabFocus : Qt::NoFocus);
    if (!enabled && view.hasFocus())
        view.clearFocus();
}

} // namespace velora::kit
