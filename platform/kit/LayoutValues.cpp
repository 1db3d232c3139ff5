/*
 * Replaces unusable geometry with zeros before it is used. Each check returns a fully usable value
 * unchanged; otherwise it logs once for the whole value, however many parts are bad, and zeroes
 * just those parts.
 */
#include "LayoutValues.h"

#include "foundation/Console.h"

#include <cmath>

namespace velora::kit {

namespace {
bool usable(double value)
{
    // The comparison alone would let positive infinity through; NaN fails both tests.
    return std::isfinite(value) && value >= 0;
}

void report(const QString& what)
{
    console(QStringLiteral("Collection view: unusable %1 reads 0").arg(what));
}
} // namespace

double checkedLength(double value, const QString& what)
{
    if (usable(value))
        return value;
    report(what);
    return 0;
}

QSizeF checkedSize(const QSizeF& size, const QString& what)
{
    if (usable(size.width()) && usable(size.height()))
        return size;
    report(what);
    // A size of -5 by 20 comes back as 0 by 20.
    return {usable(size.width()) ? size.width() : 0, usable(size.height()) ? size.height() : 0};
}

EdgeInsets checkedInsets(const EdgeInsets& insets, const QString& what)
{
    if (usable(insets.top) && usable(insets.left) && usable(insets.bottom) && usable(insets.right))
        return insets;
    report(what);
    const auto fix = [](double value) { return usable(value) ? value : 0; };
    return {fix(insets.top), fix(insets.left), fix(insets.bottom), fix(insets.right)};
}

QRectF checkedFrame(const QRectF& frame, const QString& what)
{
    const bool originOk = std::isfinite(frame.x()) && std::isfinite(frame.y());
    if (originOk && usable(frame.width()) && usable(frame.height()))
        return frame;
    report(what);
    const auto finite = [](double value) { return std::isfinite(value) ? value : 0; };
    const auto length = [](double value) { return usable(value) ? value : 0; };
    // The origin needs only to be finite, so x = -10 with width = -10 gives x = -10 and width 0.
    return {finite(frame.x()), finite(frame.y()), length(frame.width()), length(frame.height())};
}

} // namespace velora::kit
