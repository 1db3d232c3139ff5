#pragma once

#include <QCoreApplication>
#include <QRegion>
#include <QStringList>
#include <QWidget>

namespace velora::test {

// Which of the widgets named `names` under `root` a person sees once the pending layouts are
// done: shown, and not wholly covered by an opaque widget laid over it. A widget painted over
// by its own opaque children is seen through them. Names that match no widget are left out.
inline QStringList seenWidgets(const QWidget& root, const QStringList& names)
{
    QCoreApplication::sendPostedEvents();
    const auto uncovered = [](const QWidget& widget) { return widget.isVisible() && !widget.visibleRegion().isEmpty(); };
    QStringList seen;
    for (const QString& name : names) {
        const auto* widget = root.findChild<QWidget*>(name);
        if (!widget)
            continue;
        bool shows = uncovered(*widget);
        for (const QWidget* child : widget->findChildren<QWidget*>())
            shows = shows || uncovered(*child);
        if (shows)
            seen << name;
    }
    return seen;
}

} // namespace velora::test
