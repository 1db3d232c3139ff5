/*
 * Copies a painter path, fill rule included, by replaying its elements into a new path.
 */
#include "BezierPath.h"

namespace velora::kit {

QPainterPath cgPath(const QPainterPath& bezierPath)
{
    QPainterPath path;
    path.setFillRule(bezierPath.fillRule());
    const int count = bezierPath.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = bezierPath.elementAt(i);
        if (element.isLineTo()) {
            path.lineTo(element);
        } else if (element.isCurveTo() && i + 2 < count) {
            // A cubic curve is stored as three elements, two control points and the end point, so
            // the two after this one are consumed here.
            path.cubicTo(element, bezierPath.elementAt(i + 1), bezierPath.elementAt(i + 2));
            i += 2;
        } else {
            path.moveTo(element);
        }
    }
    return path;
}

} // namespace velora::kit
