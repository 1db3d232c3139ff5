/*
 * Keeps the switch as a dynamic property of the view.
 */
#include "ScrollSwitch.h"

#include <QAbstractScrollArea>
#include <QVariant>

namespace velora::kit {

namespace {
constexpr char property[] = "velora.scrollEnabled";
}

bool isScrollEnabled(const QAbstractScrollArea& view)
{
    // An unset property gives an invalid variant, which counts as enabled.
    const QVariant stored = view.property(property);
    return !stored.isValid() || stored.toBool();
}

void storeScrollEnabled(QAbstractScrollArea& view, bool enabled)
{
    view.setProperty(property, enabled);
}

} // namespace velora::kit
