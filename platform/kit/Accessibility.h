#pragma once

#include <QAccessible>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace velora::kit {

// What the kit's views say to screen readers (Qt's accessibility, read over AT-SPI) and how the
// keyboard reaches them. The kit's controls say their role, name and state by themselves: a
// Button its title (or its tooltip when it shows only an image) and its state, a TextField its
// text, a SearchField "Search". A screen gives a name where the view shows none:
//
//     kit::setAccessibilityLabel(*heart, tr("Favorite"));
//     kit::setAccessibilityChecked(*heart, isFavourite);   // says "pressed" / "not pressed"
//
// A view that acts as a button through a click of its own (a ClickGestureRecognizer does this
// for its view) is made pressable: it takes the focus by Tab, shows the focus ring, answers
// Space and Return and a screen reader's press, and says "push button".

// The name read for the view (its accessible name); an empty label leaves the view's own.
void setAccessibilityLabel(QWidget& view, const QString& label);
// The role the view says in place of the one its class gives.
void setAccessibilityRole(QWidget& view, QAccessible::Role role);
// A view that acts as a toggle: on, off, or none when it is no toggle. A view whose role is
// QAccessible::PageTab says "selected" for on.
void setAccessibilityChecked(QWidget& view, std::optional<bool> checked);

// Makes `notice` an alert: screen readers hear it as one (role Alert, its name, then its text as
// the description) each time it shows, and the keyboard goes to its first control, so a reader
// reads the alert whole there.
void makeAlert(QWidget& notice);

// For a view a screen moves out of sight rather than hiding it (a banner that slides away):
// out of sight, readers take it and what it holds for hidden; back in sight, they are told it
// shows, and an alert is heard again.
void setAccessibilityInSight(QWidget& view, bool inSight);

// Makes `view` act as a button from the keyboard and for screen readers; `press` runs on Space,
// Return, Enter and a screen reader's press. The view keeps its role when one was set.
void makePressable(QWidget& view, std::function<void()> press);
// Undoes makePressable's focus: a view that acts no more is no stop of the keyboard.
void setPressableEnabled(QWidget& view, bool enabled);

// Whether `view` was made pressable.
bool isPressable(const QWidget& view);

// The focus policy a view asks for. A collection view keeps Tab out of its items (it leads the
// keyboard through them itself), so it holds their Tab focus back and reads what they asked.
void setFocusPolicyOf(QWidget& view, Qt::FocusPolicy policy);
Qt::FocusPolicy askedFocusPolicy(const QWidget& view);
// Holds the view's Tab focus back; a policy set on it directly since is taken as the asked one.
void holdBackTabFocus(QWidget& view);
// Gives a view held back the Tab focus it asked for again.
void restoreTabFocus(QWidget& view);
// Where the keyboard starts in `view`: the view where Tab reaches it, else the first control
// inside it that Tab reaches, else the view. A plain container holding the focus is nothing a
// screen reader can name and shows no focus.
QWidget& firstTabStop(QWidget& view);

// Brings the kit's accessible interfaces in; every kit control calls it as it is made.
void installAccessibility();

} // namespace velora::kit
