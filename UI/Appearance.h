#pragma once

#include "Rivulo/ContainerSubject.h"
#include "rx/BehaviorRelay.h"

#include <QIcon>

namespace velora {

// Height of the strip at the top of the main window that holds the back button. A page shown in
// the window starts its content below it, so the button is never drawn half over the content.
inline constexpr int backButtonStripHeight = 52;

// The shared look of the main window's back button.
class AppearanceProtocol {
public:
    virtual ~AppearanceProtocol() = default;
    // The button's image: the current one for every new subscriber, then each new one.
    virtual rx::BehaviorRelay<QIcon> backImage() const = 0;
    // True inverts the button's visibility.
    virtual ContainerSubject<bool> backVisibility() const = 0;
};

// Starts with the image "Back" (a null image when the resources lack it) and a visibility of false.
class Appearance : public AppearanceProtocol {
public:
    Appearance();

    rx::BehaviorRelay<QIcon> backImage() const override { return backImage_; }
    ContainerSubject<bool> backVisibility() const override { return backVisibility_; }

private:
    rx::BehaviorRelay<QIcon> backImage_;
    ContainerSubject<bool> backVisibility_;
};

} // namespace velora
