#include "WindowProvider.h"

#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "rx/Rx.h"

#include <QPointer>

namespace velora {

WindowProvider::WindowProvider() = default;

WindowProvider::~WindowProvider() = default;

std::unique_ptr<kit::WindowController> WindowProvider::makeWindowController()
{
    return std::make_unique<kit::WindowController>();
}

void WindowProvider::showWindow(QObject*)
{
    if (!windowController_)
        windowController_ = makeWindowController();
    // Each opening comes over the window the user works in; a shown window stays where it is.
    if (kit::Window* window = windowController_->window(); window && !window->isVisible())
        window->center(kit::Application::shared().mainWindow());
    windowController_->showWindow();
}

void WindowProvider::awakeFromNib(rx::Observable<bool> mainWindowIsVisible)
{
    // The observer ends with the bag, so nothing is left to remove when the provider goes.
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::windowWillClose)
        .subscribe([self = QPointer<WindowProvider>(this)](const Notification& notification) {
            if (self)
                self->windowWillClose(notification.sender);
        })
        .disposed(disposeBag_);
    setupBindings(std::move(mainWindowIsVisible));
}

void WindowProvider::setupBindings(rx::Observable<bool> mainWindowIsVisible)
{
    mainWindowIsVisible.distinctUntilChanged()
        .filter([](bool visible) { return !visible; })
        .subscribe([self = QPointer<WindowProvider>(this)](bool) {
            if (!self || !self->windowController_)
                return;
            // Dropped first, so the close notification finds nothing left to drop.
            kit::WindowController* controller = self->windowController_.release();
            controller->close();
            controller->deleteLater();
        })
        .disposed(disposeBag_);
}

void WindowProvider::windowWillClose(const void* window)
{
    if (windowController_ && windowController_->isWindowLoaded()
        && static_cast<const QObject*>(windowController_->window()) == window)
        // The window is still inside its close: the controller, which owns it, goes later.
        windowController_.release()->deleteLater();
}

} // namespace velora
