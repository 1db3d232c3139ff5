#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

namespace velora::test {

// The shown widgets among `widgets` that reach past the left or right edge of `root`, where a
// person could neither see nor scroll to their cut part: one line each, none when all are whole.
inline QStringList cutAtTheSides(const QWidget& root, const QList<const QWidget*>& widgets)
{
    QCoreApplication::sendPostedEvents();
    QStringList cut;
    for (const QWidget* widget : widgets) {
        if (!widget || !widget->isVisibleTo(&root))
            continue;
        const QRect frame(widget->mapTo(&root, QPoint()), widget->size());
        if (frame.left() < 0 || frame.right() >= root.width())
            cut << QStringLiteral("%1 %2 spans %3..%4 of 0..%5")
                       .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                       .arg(frame.left())
                       .arg(frame.left() + frame.width())
                       .arg(root.width());
    }
    return cut;
}

// A widget and every shown widget inside it.
inline QList<const QWidget*> withDescendants(const QWidget& widget)
{
    QList<const QWidget*> all{&widget};
    for (const QWidget* child : widget.findChildren<QWidget*>())
        if (child->isVisibleTo(&widget))
            all << child;
    return all;
}

} // namespace velora::test
