#pragma once

#include "Compendo/ParallaxImageBackgroundView.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "support/Contrast.h"

#include <QImage>
#include <QWidget>
#include <algorithm>

namespace velora::test {

// The lowest contrast of `colour` against the pixels of `picture` inside `region` of a `box`, the
// picture filling the box with its proportions kept and centred, as a picture background shows it.
inline double lowestContrastOver(const QImage& picture, QSize box, QRect region, const QColor& colour)
{
    const QImage filled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint offset((filled.width() - box.width()) / 2, (filled.height() - box.height()) / 2);
    double lowest = 21;
    const QRect inside = region & QRect(QPoint(), box);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lowest = std::min(lowest, contrastRatio(colour, filled.pixelColor(QPoint(x, y) + offset)));
    return lowest;
}

// The same behind `area` of `widget`, on the picture that the parallax background of `screen` shows.
inline double lowestContrastBehind(const QWidget& screen, const QWidget& widget, QRect area, const QColor& colour,
                                   const QImage& picture)
{
    auto* background = screen.findChild<ParallaxImageBackgroundView*>();
    auto* box = background ? background->findChild<kit::ImageView*>(QStringLiteral("picture")) : nullptr;
    if (!box)
        return 0;
    // Both lie inside the screen, in different branches of it.
    const QPoint origin = box->mapFrom(&screen, widget.mapTo(&screen, QPoint()));
    return lowestContrastOver(picture, box->size(), area.translated(origin), colour);
}

// Where a label's text lies in the label.
inline QRect textArea(const kit::TextField& label)
{
    return QRect(0, 0, std::min(label.width(), label.fontMetrics().horizontalAdvance(label.stringValue())), label.height());
}

// The same behind a label's text.
inline double lowestContrastBehind(const QWidget& screen, const kit::TextField& label, const QImage& picture)
{
    return lowestContrastBehind(screen, label, textArea(label), label.textColor(), picture);
}

// The lowest contrast of a label's text against what `screen` draws behind it: the screen as it
// renders with the label left out, whatever lies there (a picture, a plate, the window).
inline double lowestContrastOnScreen(QWidget& screen, kit::TextField& label)
{
    const bool hidden = label.isHidden();
    label.hide();
    const QImage shot = screen.grab().toImage();
    label.setHidden(hidden);
    const QRect area = textArea(label).translated(label.mapTo(&screen, QPoint()));
    return lowestContrastOver(shot, shot.size(), area, label.textColor());
}

} // namespace velora::test
