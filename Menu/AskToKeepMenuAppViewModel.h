#pragma once

#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <functional>
#include <memory>

namespace velora {

class Preferences;
class RouterProtocol;

// The answer to "keep running in the tray?". Each answer is stored in `closeMenuApp` before
// anything else happens. Keeping closes the main window through the application's termination
// stream (which then finds the answer) and removes the dialog, or, where no tray host shows the
// item any more, only removes the dialog; quitting ends the program. A
// cancel removes the dialog and stores nothing: the main window stays.
// Made while no tray host shows the item, it asks nothing of the tray: it says that closing ends
// the program and the Roll, and `quit` ends it storing nothing.
class AskToKeepMenuAppViewModel {
public:
    struct Services {
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<RouterProtocol> router;
        // Ends the program.
        std::function<void()> terminate;
    };

    // With the services the menu-bar service registered.
    AskToKeepMenuAppViewModel();
    explicit AskToKeepMenuAppViewModel(Services services);

    // Where the default constructor takes its services from.
    static void setDefaultServices(Services services);

    rx::AnyObserver<rx::Unit> accept() const { return acceptSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> decline() const { return declineSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> cancel() const { return cancelSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> quit() const { return quitSubject_.asObserver(); }

    // Whether a tray host showed the item when the question came: it then asks whether to keep
    // running there, else it says what closing ends.
    bool asksToKeep() const { return asksToKeep_; }

private:
    rx::PublishSubject<rx::Unit> closeWindowSubject_;
    rx::PublishSubject<rx::Unit> terminateSubject_;
    rx::PublishSubject<rx::Unit> acceptSubject_;
    rx::PublishSubject<rx::Unit> declineSubject_;
    rx::PublishSubject<rx::Unit> cancelSubject_;
    rx::PublishSubject<rx::Unit> quitSubject_;
    bool asksToKeep_ = true;
    rx::DisposeBag bag_;
};

} // namespace velora
