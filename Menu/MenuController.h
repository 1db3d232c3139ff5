#pragma once

#include "Menu/MenuIcon.h"
#include "kit/WindowDelegate.h"
#include "rx/CompositeDisposable.h"
#include "rx/DisposeBag.h"
#include "rx/SerialDisposable.h"

#include <QObject>
#include <QRect>
#include <memory>
#include <optional>

namespace velora {

namespace kit {
class Menu;
class ViewController;
}
class MenuBackgroundView;
class MenuPanel;
class MenuStatusItem;

// Makes the tray item behave like a menu: its animated icon, and the panel that drops down
// under it with the given content. A click on the item toggles the panel; a press held for more
// than 0.35 s closes it again on release; Ctrl (our Command) makes a click do nothing. The panel
// fades out over 0.3 s and closes when it stops being the key window. Timers and the fade run
// on the main scheduler; while one runs it keeps the controller alive. A right-click on the item
// offers "Quit Velora", which ends the program whatever the main window's quit command does.
// An open panel follows its icon: it is placed again under it, inside the monitor that holds
// it, whenever the screens change or the host moves the icon, no taller than the room there;
// where the icon stays on no monitor, or the panel fits none, it closes.
class MenuController final : public QObject, public kit::WindowDelegate, public std::enable_shared_from_this<MenuController> {
    Q_OBJECT
public:
    static inline const QString accessibilityPressNotification = QStringLiteral("accessibilityPressNotification");

    static std::shared_ptr<MenuController> create(std::shared_ptr<kit::ViewController> contentViewController,
                                                  MenuIcon icon, std::unique_ptr<MenuStatusItem> statusItem);
    ~MenuController() override;

    bool animate() const { return animate_; }
    void setAnimate(bool animate);
    int frameIndex() const { return frameIndex_; }

    void togglePanel();
    // Closes the panel window, which fades it out.
    void close();

    bool isOpen() const { return isOpen_; }
    bool isOpening() const { return isOpening_; }
    MenuPanel* panel() const { return panel_; }
    MenuBackgroundView* backgroundView() const { return backgroundView_; }
    MenuStatusItem& statusItem() const { return *statusItem_; }
    kit::Menu& contextMenu() const { return *contextMenu_; }

    void windowWillClose(kit::Window& window) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void windowDidResignKey(kit::Window& window) override;

private:
    MenuController(std::shared_ptr<kit::ViewController> contentViewController, MenuIcon icon,
                   std::unique_ptr<MenuStatusItem> statusItem);
    void setup();
    void openPanel();
    void closePanel();
    std::optional<QRect> anchor() const;
    // What the panel shows whole where the screen has room for it.
    QSize contentSize() const;
    void followIcon();
    void placeAgain();
    void place(const QRect& frame);
    // Puts the open panel back where it was last placed, once the events that moved it are in.
    void keepPlaced();
    void showFrame(int index);
    void tick();

    // Destroyed after the item that shows it.
    std::unique_ptr<kit::Menu> contextMenu_;
    std::unique_ptr<MenuStatusItem> statusItem_;
    MenuIcon icon_;
    std::shared_ptr<kit::ViewController> contentViewController_;
    MenuPanel* panel_;
    MenuBackgroundView* backgroundView_;
    std::optional<double> lastMouseDownTime_;
    QPoint lastEventPoint_;
    std::optional<QRect> placedAnchor_;
    QRect placedFrame_;
    int putsBack_ = 0;
    bool putBackPending_ = false;
    bool waitingForIcon_ = false;
    int frameIndex_ = 0;
    QImage shownFrame_;
    bool missingFrameReported_ = false;
    bool animate_ = false;
    bool isOpen_ = false;
    bool isOpening_ = false;
    bool popupJustClosed_ = false;
    rx::SerialDisposable popupGrace_;
    rx::SerialDisposable iconCheck_;
    rx::SerialDisposable lostIcon_;
    rx::SerialDisposable timer_;
    rx::SerialDisposable fade_;
    rx::DisposeBag bag_;
};

} // namespace velora
