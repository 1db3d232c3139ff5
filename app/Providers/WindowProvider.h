#pragma once

#include "rx/DisposeBag.h"
#include "rx/Observable.h"

#include <QObject>
#include <memory>

namespace velora {

namespace kit {
class WindowController;
}

// Makes one window controller the first time its window is asked for and shows the same one
// afterwards. A provider built from an interface is woken with the main window's visibility: it
// then drops its controller when that window closes or the main window hides.
class WindowProvider : public QObject {
    Q_OBJECT
public:
    WindowProvider();
    ~WindowProvider() override;

    kit::WindowController* windowController() const { return windowController_.get(); }

    // The sender is ignored.
    Q_INVOKABLE void showWindow(QObject* sender = nullptr);

    // For a provider loaded from an interface: follows the window closings and the main
    // window's visibility (the current value first, then each change).
    void awakeFromNib(rx::Observable<bool> mainWindowIsVisible);

protected:
    virtual std::unique_ptr<kit::WindowController> makeWindowController();

private:
    void setupBindings(rx::Observable<bool> mainWindowIsVisible);
    void windowWillClose(const void* window);

    std::unique_ptr<kit::WindowController> windowController_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
