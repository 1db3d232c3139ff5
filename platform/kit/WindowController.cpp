/*
 * Makes a controller's window on first use and ties the lifetimes of the two together. The first
 * window() call runs loadWindow, and the nib or an override is expected to hand the result to
 * setWindow. Showing the window or reaching its content view controller goes through window() and
 * so triggers that load.
 */
#include "WindowController.h"

#include "foundation/Console.h"
#include "kit/ViewController.h"
#include "kit/Window.h"

namespace velora::kit {

WindowController::WindowController(Window* window) : loadRequested_(window != nullptr)
{
    setWindow(window);
}

WindowController::WindowController(const QString& windowNibName, const QString& bundle)
    : windowNibName_(windowNibName), bundle_(bundle)
{
}

WindowController::~WindowController()
{
    // The QPointer is null if something else deleted the window first, so it is not deleted twice.
    delete window_.data();
}

Window* WindowController::window()
{
    if (!loadRequested_) {
        // Set before loading, so a loadWindow that calls window() does not recurse, and a failed
        // load is not repeated.
        loadRequested_ = true;
        loadWindow();
        if (window_)
            windowDidLoad();
    }
    return window_;
}

void WindowController::setWindow(Window* window)
{
    // Setting the same window again must stop here, or it would be deleted below and then kept.
    if (window == window_)
        return;
    if (window_) {
        window_->windowController_ = nullptr;
        delete window_.data();
    }
    window_ = window;
    if (window_)
        window_->windowController_ = this;
}

void WindowController::loadWindow()
{
    if (windowNibName_.isEmpty())
        return;
    const auto nib = NibRegistry::shared().nib(windowNibName_, bundle_);
    if (!nib) {
        console(QStringLiteral("Could not load the window nib named %1").arg(windowNibName_));
        return;
    }
    // Top-level nib objects without a parent have no owner, so all but the window are deleted.
    for (QObject* object : nib->instantiate(this))
        if (object != window_ && !object->parent())
            delete object;
}

void WindowController::windowDidLoad() {}

std::shared_ptr<ViewController> WindowController::contentViewController()
{
    Window* window = this->window();
    return window ? window->contentViewController() : nullptr;
}

void WindowController::setContentViewController(std::shared_ptr<ViewController> controller)
{
    if (Window* window = this->window())
        window->setContentViewController(std::move(controller));
}

void WindowController::showWindow()
{
    if (Window* window = this->window())
        window->makeKeyAndOrderFront();
}

void WindowController::close()
{
    // Reads window_ directly, so closing never loads a window.
    if (window_)
        window_->close();
}

} // namespace velora::kit
