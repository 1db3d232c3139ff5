#pragma once

#include "rx/Disposable.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <memory>

namespace velora {

class AppearanceProtocol;

// Every appearance of a screen that sits on a stack puts the image "Back" on the main window's
// back button: the screen shown before may have left "Close" there. Nothing without an appearance.
rx::Disposable showBackOnAppearance(const rx::Observable<rx::Unit>& appearances,
                                    std::shared_ptr<AppearanceProtocol> appearance);

} // namespace velora
