/*
 * Stores each view's scale as a factor relative to its parent, in a dynamic property; the scale in
 * the window is the product along the parent chain.
 */
#include "ViewScale.h"

#include <QVariant>
#include <QWidget>

namespace velora::kit {

namespace {
constexpr const char* kScaleProperty = "veloraScale";

QSizeF ownScale(const QWidget& view)
{
    const QVariant value = view.property(kScaleProperty);
    return value.isValid() ? value.toSizeF() : QSizeF(1, 1);
}

QSizeF ancestorsScale(const QWidget& view)
{
    if (view.isWindow() || !view.parentWidget())
        return {1, 1};
    return scale(*view.parentWidget());
}
} // namespace

QSizeF scale(const QWidget& view)
{
    const QSizeF inherited = ancestorsScale(view);
    const QSizeF own = ownScale(view);
    return {inherited.width() * own.width(), inherited.height() * own.height()};
}

void setScale(QWidget& view, const QSizeF& size)
{
    // The ancestors' share is divided out: under a parent at 2, asking for 3 stores 1.5, which
    // scale() multiplies back to 3.
    const QSizeF inherited = ancestorsScale(view);
    view.setProperty(kScaleProperty, QSizeF(size.width() / inherited.width(), size.height() / inherited.height()));
    view.update();
}

} // namespace velora::kit
