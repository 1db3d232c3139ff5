#pragma once

#include "ScreenServices.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

namespace velora {

// The intro of the Favorites tab: sign-in and sign-up while no account is signed in.
class LibraryIntroViewModel {
public:
    LibraryIntroViewModel();
    explicit LibraryIntroViewModel(ScreenServices services);

    // True while an account token is stored; follows every change.
    rx::Observable<bool> isElementsHidden() const;
    rx::AnyObserver<rx::Unit> signInObserver() const;
    rx::AnyObserver<rx::Unit> signUpObserver() const;

private:
    ScreenServices services_;
};

} // namespace velora
