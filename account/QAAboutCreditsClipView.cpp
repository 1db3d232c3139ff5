/*
 * Folds each scroll position back into one copy of the doubled credits, so the scroll can run on
 * without an end.
 */
#include "QAAboutCreditsClipView.h"

#include <cmath>

namespace velora {

QAAboutCreditsClipView::QAAboutCreditsClipView(QWidget* parent) : kit::ClipView(parent) {}

double QAAboutCreditsClipView::half() const
{
    return documentView() ? documentView()->height() / 2.0 : 0;
}

void QAAboutCreditsClipView::scrollToPoint(const QPointF& point)
{
    const double period = half();
    if (period <= 0 || !std::isfinite(point.y())) {
        setBoundsOrigin({0, 0});
        return;
    }
    // With a period of 500, 510 becomes 10; fmod keeps the sign, so -30 gains a period and becomes
    // 470.
    double y = std::fmod(point.y(), period);
    if (point.y() < 0)
        y += period;
    setBoundsOrigin({0, y});
}

void QAAboutCreditsClipView::setBoundsOrigin(const QPointF& origin)
{
    preciseBoundsOrigin_ = origin;
    kit::ClipView::setBoundsOrigin(origin);
}

} // namespace velora
