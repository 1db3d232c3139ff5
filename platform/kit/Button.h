#pragma once

#include "kit/Control.h"
#include "kit/Event.h"
#include "rx/qt/ControlProperty.h"

#include <QAbstractButton>
#include <QIcon>

class QStyleOptionButton;

namespace velora::kit {

// A push button, toggle, check box or radio button, drawn by the widget style. The state is
// on 1, off 0 or mixed -1. A user's click changes the state as the type says, then emits
// `activated` and sends the action; code that sets the state sends nothing. Radio buttons
// with the same parent form one group: turning one on, by click or by code, turns the
// others off.
class Button : public QAbstractButton, public Control {
    Q_OBJECT
public:
    enum class Type { Momentary, Toggle, Checkbox, Radio };
    static constexpr int on = 1;
    static constexpr int off = 0;
    static constexpr int mixed = -1;

    explicit Button(Type type = Type::Momentary, const QString& title = {}, QWidget* parent = nullptr);
    ~Button() override;

    Type buttonType() const { return type_; }
    void setButtonType(Type type);

    // Plain text: an ampersand is shown as it is, not taken as a shortcut mark.
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // The title is plain text, never rich text; a null image shows none.
    QIcon image() const { return icon(); }
    void setImage(const QIcon& image);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    // Drawn as the default button of its window, the one Return answers with; the window
    // presses it.
    bool isDefault() const { return default_; }
    void setDefault(bool isDefault);

    int state() const { return state_; }
    // Positive values are on, negative ones mixed, or on where mixed is not allowed.
    void setState(int state);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool allows) { allowsMixed_ = allows; }

    // The mouse events the action is sent on: left mouse up (the default) or left mouse down.
    // Returns the previous mask.
    Event::Types sendActionOn(Event::Types mask);

    // A click as if by the user: state change, `activated`, action.
    void performClick();

    // The state as a control property: the current one at subscription, then each user change.
    rx::ControlProperty<int> stateProperty();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user clicked the button; the state is already the new one.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initStyleOption(QStyleOptionButton& option) const;
    void act();
    void turnOffOtherRadios();

    Type type_;
    QString title_;
    int state_ = off;
    bool bordered_ = true;
    bool default_ = false;
    bool allowsMixed_ = false;
    Event::Types actionMask_ = Event::LeftMouseUp;
};

} // namespace velora::kit
