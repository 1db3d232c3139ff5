#pragma once

#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/TextField.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>
#include <algorithm>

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

// What a person cannot read or reach on a grid shown under `root`: every cell not made, every
// cell, header of `headerKinds` or widget inside them cut at a side of `root`, and every shown
// label whose text does not fit it (a wrapping one in its height and by its longest word, which
// cannot wrap, any other in its width).
inline QStringList unreachableInGrid(const QWidget& root, const kit::CollectionView& grid, const QStringList& headerKinds)
{
    QStringList problems;
    QList<const QWidget*> parts;
    for (int section = 0; section < grid.numberOfSections(); ++section) {
        for (int index = 0; index < grid.numberOfItems(section); ++index) {
            if (const auto cell = grid.item({section, index}))
                parts << withDescendants(*cell->view());
            else
                problems << QStringLiteral("no cell %1 of section %2").arg(index).arg(section);
        }
        for (const QString& kind : headerKinds)
            if (QWidget* header = grid.supplementaryView(kind, {section, 0}))
                parts << withDescendants(*header);
    }
    problems << cutAtTheSides(root, parts);
    for (const QWidget* part : parts) {
        const auto* label = qobject_cast<const kit::TextField*>(part);
        if (!label || !label->isVisibleTo(&root))
            continue;
        int longestWord = 0;
        for (const QString& word : label->stringValue().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, label->fontMetrics().horizontalAdvance(word));
        const bool fits = label->wraps() ? label->heightForWidth(label->width()) <= label->height() &&
                                               longestWord <= label->width()
                                         : label->sizeHint().width() <= label->width();
        if (!fits)
            problems << QStringLiteral("\"%1\" does not fit %2 x %3")
                            .arg(label->stringValue())
                            .arg(label->width())
                            .arg(label->height());
    }
    return problems;
}

} // namespace velora::test
