#pragma once

#include <QAccessible>
#include <QApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace velora::test {

// One stop of a walk: the widget that had the focus and what it says to a screen reader.
struct FocusStop {
    QPointer<QWidget> widget;
    QString objectName;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;

    // "Button \"Share\" (share)": how a failed expectation shows the stop.
    QString toString() const
    {
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QLatin1String(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)), name, objectName);
    }
};

// What a screen reader reads on `widget`: its role and name through Qt's accessibility.
inline FocusStop focusStopOf(QWidget* widget)
{
    FocusStop stop;
    stop.widget = widget;
    if (!widget)
        return stop;
    stop.objectName = widget->objectName();
    // A field's editor stands for the field that hands it the focus.
    for (const QWidget* owner = widget->parentWidget(); stop.objectName.isEmpty() && owner; owner = owner->parentWidget())
        if (owner->focusProxy() == widget)
            stop.objectName = owner->objectName();
    if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget)) {
        stop.role = interface->role();
        stop.name = interface->text(QAccessible::Name);
    }
    return stop;
}

// A walk through a window's controls by Tab (or Shift+Tab), the way a keyboard user makes it.
struct TabWalk {
    // Every stop in the order reached, the starting one first; the walk ends on coming back to it.
    QList<FocusStop> stops;
    // The walk came back to where it started.
    bool closed = false;
    // Where a key left the focus in place or the walk never came back: the keyboard is held there.
    QString trap;

    QStringList names() const
    {
        QStringList names;
        for (const FocusStop& stop : stops)
            names << stop.objectName;
        return names;
    }
    // The stops a screen reader cannot tell apart from the background: no name, or the role
    // of a plain container.
    QStringList unnamed() const
    {
        QStringList found;
        for (const FocusStop& stop : stops)
            if (stop.name.trimmed().isEmpty() || stop.role == QAccessible::Client || stop.role == QAccessible::NoRole)
                found << stop.toString();
        return found;
    }
};

// Presses Tab (Shift+Tab where `forward` is false) on whatever has the focus in `window`, as
// the user would, until the focus comes back to where it started or `limit` presses were made.
// The focus starts where it is, or is given to the window's first stop. Each key goes to the
// focused widget as the window system would send it (shortcuts and event filters included).
//
//     const test::TabWalk walk = test::walkTab(window);
//     EXPECT_TRUE(walk.closed) << walk.trap.toStdString();
//     EXPECT_EQ(walk.names(), (QStringList{"search", "explore", ...}));
//     EXPECT_TRUE(walk.unnamed().isEmpty()) << walk.unnamed().join('\n').toStdString();
inline TabWalk walkTab(QWidget& window, bool forward = true, int limit = 200)
{
    TabWalk walk;
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    if (!window.focusWidget())
        QTest::keyClick(&window, Qt::Key_Tab);
    QWidget* start = QApplication::focusWidget();
    if (!start || !window.isAncestorOf(start)) {
        walk.trap = QStringLiteral("nothing in the window takes the focus");
        return walk;
    }
    walk.stops << focusStopOf(start);
    QWidget* at = start;
    for (int press = 0; press < limit; ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                        forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        if (now == start) {
            walk.closed = true;
            return walk;
        }
        if (now == at || !now || !window.isAncestorOf(now)) {
            walk.trap = QStringLiteral("%1 keeps the keyboard").arg(focusStopOf(at).toString());
            if (!now || !window.isAncestorOf(now))
                walk.trap = QStringLiteral("the focus left the window from %1").arg(focusStopOf(at).toString());
            return walk;
        }
        for (const FocusStop& seen : walk.stops)
            if (seen.widget == now) {
                walk.trap = QStringLiteral("the focus goes round %1 and never back to %2")
                                .arg(focusStopOf(now).toString(), focusStopOf(start).toString());
                return walk;
            }
        walk.stops << focusStopOf(now);
        at = now;
    }
    walk.trap = QStringLiteral("the focus never came back to %1").arg(focusStopOf(start).toString());
    return walk;
}

} // namespace velora::test
