#pragma once

#include "kit/Responder.h"
#include "kit/WindowDelegate.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace velora::kit {

class ViewController;
class WindowController;

// Where a window stacks. Qt knows only above, normal and below; the levels above normal all
// keep the window on top of ordinary windows.
enum class WindowLevel { BelowDesktop, Normal, Floating, BelowMainMenu, Overlay };

// A top-level window of our own: it posts the window notifications, asks its delegate before a
// user's close, drives the appearance of its content view controller and carries the key
// commands. Geometry is in Qt's global screen coordinates (y grows downwards).
class Window : public QWidget, public Responder {
    Q_OBJECT
public:
    enum StyleFlag {
        Borderless = 0,
        Titled = 1 << 0,
        Closable = 1 << 1,
        Miniaturizable = 1 << 2,
        Resizable = 1 << 3,
        NonactivatingPanel = 1 << 7,
    };
    Q_DECLARE_FLAGS(StyleMask, StyleFlag)

    // The content rectangle is relative to the top-left of `screen` when one is given, else global.
    explicit Window(const QRect& contentRect = {},
                    StyleMask style = StyleMask(Titled | Closable | Miniaturizable | Resizable),
                    QScreen* screen = nullptr);
    ~Window() override;

    StyleMask styleMask() const { return style_; }

    WindowLevel level() const { return level_; }
    void setLevel(WindowLevel level);
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const;
    void setOpaque(bool opaque);
    bool isOpaque() const;
    void setBackgroundColor(const QColor& color);
    void setHasShadow(bool hasShadow);
    bool hasShadow() const;
    void setAlphaValue(double alpha) { setWindowOpacity(alpha); }
    double alphaValue() const { return windowOpacity(); }
    // Fixes the size range of the content. A screen too small for the minimum lowers it for as
    // long as it lasts; it comes back once the window's screen allows it.
    void setContentMinSize(const QSize& size);
    void setContentMaxSize(const QSize& size) { setMaximumSize(size); }

    // The outer frame, decorations included, in global coordinates.
    QRect frame() const { return frameGeometry(); }
    void setFrame(const QRect& frame);

    // The window owns its content view and deletes the one it replaces, unless that view belongs
    // to the content view controller.
    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);
    // Shows the controller's view as the content; the controller appears and disappears with the window.
    const std::shared_ptr<ViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<ViewController> controller);

    WindowDelegate* delegate() const;
    void setDelegate(WindowDelegate* delegate);
    WindowController* windowController() const;

    // Borderless windows cannot become key unless a subclass says otherwise.
    virtual bool canBecomeKey() const;
    bool isKeyWindow() const { return isActiveWindow(); }
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut() { hide(); }
    // Gives up key status; the window stays on screen.
    void resignKey();
    // The focus goes here when the window becomes key for the first time.
    void setInitialFirstResponder(QWidget* view) { initialFirstResponder_ = view; }
    QWidget* initialFirstResponder() const { return initialFirstResponder_; }
    bool makeFirstResponder(QWidget* view);

    // A user's close: the delegate may refuse it. close() itself never asks.
    void performClose();

    // Child windows stay above their parent and move with it.
    void addChildWindow(Window* child);
    void removeChildWindow(Window* child);
    QList<Window*> childWindows() const;
    Window* parentWindow() const { return parentWindow_; }

    // Places the window in the middle of `owner` while that is on screen, else in the middle of
    // the free area of the screen that holds the pointer, and keeps it, frame included, inside
    // that area: a window too large for it shrinks, down to its minimum size, and one whose
    // minimum does not fit either opens maximised. The same step runs again whenever its screen
    // is removed or changes and leaves the window outside the free area: at once while the window
    // is on screen, else as it is shown again or comes back from minimised. A window with an
    // owner is its dialog: the window manager keeps it above the owner, and it never becomes the
    // main window.
    void center(Window* owner = nullptr);
    Window* owner() const { return owner_; }

    void setVisible(bool visible) override;

protected:
    Window(const QRect& contentRect, StyleMask style, QScreen* screen, Qt::WindowType type);

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) final;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class WindowController;
    void applyFlags();
    void applyOwner();
    bool askToClose();
    void replaceContentView(QWidget* view, ViewController* viewOwner);
    // Moves and shrinks the contents until the frame lies inside `area`; maximises where the
    // minimum size forbids.
    void fit(QRect content, const QRect& area, const QMargins& decorations);
    // Fits again once the window manager has told the size of the frame.
    void fitOnceFramed();
    // Fits a visible window whose frame runs out of its screen's free area; a hidden or
    // minimised one as it comes back.
    void fitInsideScreen();
    void fitInside(const QMargins& decorations);
    void fitBeforeShowing();
    void forgetWhereLeft();
    void followScreenChanges();
    // The minimum as the free area `room` allows it, never above the designed one, nor, while
    // `maximised`, above the present size.
    void boundMinimumTo(const QSize& room, bool maximised);

    StyleMask style_;
    Qt::WindowType type_;
    Qt::WindowFlags appliedFlags_;
    bool changingFlags_ = false;
    bool orderingFrontOnly_ = false;
    WindowLevel level_ = WindowLevel::Normal;
    bool ignoresMouseEvents_ = false;
    bool hasShadow_ = true;
    bool shownOnce_ = false;
    // Placed by center(), or fitted just as it mapped, before the window manager told the size
    // of its frame.
    bool fitPending_ = false;
    // The frame the window manager last put around it, standing for the one not told yet.
    QMargins lastDecorations_;
    bool followsScreens_ = false;
    // Its screen was removed or changed while it was hidden or minimised.
    bool fitWhenShown_ = false;
    // The minimum the window is made with, while a smaller screen holds it lower.
    std::optional<QSize> designedMinimum_;
    // Where the user left the contents before a smaller screen moved, shrank or maximised the
    // window, which goes back there once its screen holds it again, unless the user has resized
    // or un-maximised it meanwhile; the size it was fitted to, and whether the fit maximised it.
    std::optional<QRect> leftAt_;
    QSize fittedSize_;
    bool maximisedToFit_ = false;
    bool fittingToScreen_ = false;
    QPoint lastPosition_;  // where the child windows were last placed from
    QPointer<QWidget> contentView_;
    std::shared_ptr<ViewController> contentViewController_;
    std::weak_ptr<WindowDelegate*> delegate_;
    QPointer<WindowController> windowController_;
    QPointer<QWidget> initialFirstResponder_;
    QPointer<Window> parentWindow_;
    QPointer<Window> owner_;
    QList<QPointer<Window>> childWindows_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Window::StyleMask)

} // namespace velora::kit
