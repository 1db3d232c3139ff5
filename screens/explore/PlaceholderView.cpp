/*
 * Creates a placeholder as a child of the given widget, which therefore deletes it, and shows it
 * once it is raised, pinned and in its mode.
 */
#include "PlaceholderView.h"

#include "kit/EdgePins.h"

#include <QWidget>

namespace velora {

EmptyViewPlaceholder* makePlaceholder(QWidget& view, EmptyViewPlaceholder::Mode mode)
{
    auto* placeholder = new EmptyViewPlaceholder(&view);
    placeholder->setObjectName(QStringLiteral("placeholder"));
    placeholder->raise();
    kit::EdgePins::pin(*placeholder);
    placeholder->setMode(mode);
    placeholder->show();
    return placeholder;
}

} // namespace velora
