/*
 * Reads and writes transparency on one scale for windows and child widgets alike, picking the
 * window's opacity or a graphics effect by isWindow() at each call.
 */
#include "ViewAlpha.h"

#include "foundation/Fatal.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>

namespace velora::kit {

double alphaValue(const QWidget& view)
{
    if (view.isWindow())
        return view.windowOpacity();
    // Another kind of effect casts to null here and reads as 1.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void setAlphaValue(QWidget& view, double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (view.isWindow()) {
        view.setWindowOpacity(alpha);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    if (!effect) {
        if (alpha == 1.0)
            return;
        // A widget carries one effect; silently replacing another one would lose it.
        if (view.graphicsEffect())
            fatal(QStringLiteral("The alpha of %1 needs its graphics effect, which holds another effect")
                      .arg(QString::fromLatin1(view.metaObject()->className())));
        effect = new QGraphicsOpacityEffect(&view);
        view.setGraphicsEffect(effect);
    }
    // An effect once made stays, so going back to 1 sets its opacity and does not remove it.
    effect->setOpacity(alpha);
}

} // namespace velora::kit
