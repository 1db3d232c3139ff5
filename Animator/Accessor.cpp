/*
 * Starts property animations on widgets and their layers through the animator of the object
 * concerned. Visibility and enabled state are plain switches, so they are set before or after the
 * animated part.
 */
#include "Animator/Accessor.h"

#include "foundation/Fatal.h"

#include <QPointer>

namespace velora::accessor_detail {

kit::Layer& layerOf(QWidget& view)
{
    auto* layer = kit::Layer::of(view);
    if (!layer)
        fatal(QStringLiteral("%1 has no layer to animate").arg(QString::fromLatin1(view.metaObject()->className())));
    return *layer;
}

void animate(QObject& base, const char* property, const animation::Value& value, QObject& animated)
{
    pop_animator(base).provideAnimation(QString::fromLatin1(property), value, animated);
}

// Prior blocks run within provideAnimation, while the view is sure to be there; a completion
// may run after the view has gone.

void animateViewAlpha(QWidget& view, double alpha)
{
    const auto property = QString::fromLatin1(animation::properties::viewAlpha);
    // Only exactly 0 counts as fading out. The view is then hidden on completion, so that the fade
    // can be seen; any other target shows it beforehand.
    if (alpha == 0) {
        pop_animator(view).provideAnimation(property, alpha, view, [guarded = QPointer<QWidget>(&view)] {
            if (guarded)
                guarded->setHidden(true);
        });
    } else {
        pop_animator(view).provideAnimation(property, alpha, view, {}, [&view] { view.setHidden(false); });
    }
}

void animateEnabled(QWidget& control, bool enabled)
{
    // The animator belongs to the control, but the animated object is its layer. Disabling dims it
    // to half opacity, and the control changes state before the fade.
    pop_animator(control).provideAnimation(QString::fromLatin1(animation::properties::layerOpacity),
                                           enabled ? 1.0 : 0.5, layerOf(control), {},
                                           [&control, enabled] { control.setEnabled(enabled); });
}

} // namespace velora::accessor_detail
