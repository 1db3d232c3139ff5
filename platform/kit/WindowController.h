#pragma once

#include "kit/Nib.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace velora::kit {

class ViewController;
class Window;

// Owns one window, made on first use: from code by an override of loadWindow, or from the nib
// named at construction with the controller as owner (the nib sets the window).
class WindowController : public QObject {
    Q_OBJECT
public:
    // Takes the window, which counts as loaded: windowDidLoad does not run for it. Without one the
    // window is loaded on first use.
    explicit WindowController(Window* window = nullptr);
    explicit WindowController(const QString& windowNibName, const QString& bundle = mainBundle());
    ~WindowController() override;

    // Loads the window on first use, then runs windowDidLoad once. Null when nothing made one.
    Window* window();
    bool isWindowLoaded() const { return !window_.isNull(); }
    // Takes ownership; the previous window is deleted.
    void setWindow(Window* window);
    const QString& windowNibName() const { return windowNibName_; }

    std::shared_ptr<ViewController> contentViewController();
    void setContentViewController(std::shared_ptr<ViewController> controller);

    // Brings the window up as key window.
    virtual void showWindow();
    virtual void close();

protected:
    virtual void loadWindow();
    virtual void windowDidLoad();

private:
    QString windowNibName_;
    QString bundle_;
    QPointer<Window> window_;
    bool loadRequested_ = false;
};

} // namespace velora::kit
