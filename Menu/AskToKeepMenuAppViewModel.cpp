#include "AskToKeepMenuAppViewModel.h"

#include "Application/VeloraApplication.h"
#include "Preferences/Preferences.h"
#include "foundation/Console.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"

namespace velora {

namespace {

AskToKeepMenuAppViewModel::Services& defaults()
{
    static AskToKeepMenuAppViewModel::Services services;
    return services;
}

} // namespace

void AskToKeepMenuAppViewModel::setDefaultServices(Services services)
{
    defaults() = std::move(services);
}

AskToKeepMenuAppViewModel::AskToKeepMenuAppViewModel() : AskToKeepMenuAppViewModel(defaults()) {}

AskToKeepMenuAppViewModel::AskToKeepMenuAppViewModel(Services services)
    : asksToKeep_(VeloraApplication::instance().trayShown.value())
{
    // Nothing to answer to before the menu-bar service has registered what the dialog uses.
    if (!services.preferences || !services.router || !services.terminate) {
        console(QStringLiteral("Keep dialog: no preferences, router or termination to answer to"));
        return;
    }
    auto preferences = services.preferences;
    acceptSubject_.asObservable()
        .doOn({.onNext = [preferences](const rx::Unit&) { preferences->setCloseMenuApp(false); }})
        .subscribe(closeWindowSubject_.asObserver())
        .disposed(bag_);
    declineSubject_.asObservable()
        .doOn({.onNext = [preferences](const rx::Unit&) { preferences->setCloseMenuApp(true); }})
        .subscribe(terminateSubject_.asObserver())
        .disposed(bag_);
    // The application's sender is an object of its own kind; the model is plain, so no sender goes.
    closeWindowSubject_.asObservable()
        .subscribe([router = services.router](const rx::Unit&) {
            // A panel that quit while the question was up leaves no tray to keep running in, and
            // closing now would end the program: the window stays until a host shows the item.
            if (VeloraApplication::instance().trayShown.value())
                VeloraApplication::instance().terminationSubject.onNext(nullptr);
            router->moveBack().onNext({});
        })
        .disposed(bag_);
    quitSubject_.asObservable().subscribe(terminateSubject_.asObserver()).disposed(bag_);
    terminateSubject_.asObservable()
        .subscribe([terminate = services.terminate](const rx::Unit&) { terminate(); })
        .disposed(bag_);
    cancelSubject_.asObservable().subscribe(services.router->moveBack()).disposed(bag_);
}

} // namespace velora
