/*
 * Sets the image anew on each appearance event until the returned subscription is disposed or the
 * stream ends; the closure shares ownership of the appearance.
 */
#include "BackOnAppearance.h"

#include "UI/Appearance.h"
#include "kit/Image.h"

namespace velora {

rx::Disposable showBackOnAppearance(const rx::Observable<rx::Unit>& appearances,
                                    std::shared_ptr<AppearanceProtocol> appearance)
{
    return appearances.subscribe([appearance = std::move(appearance)](rx::Unit) {
        if (appearance)
            appearance->backImage().accept(kit::imageNamed(QStringLiteral("Back")));
    });
}

} // namespace velora
