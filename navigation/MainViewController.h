#pragma once

#include "kit/ViewController.h"
#include "navigation/RouterProtocol.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/SerialDisposable.h"

#include <QPointer>
#include <chrono>
#include <memory>
#include <vector>

class QLabel;

namespace velora {

class AppearanceProtocol;
class ColoredView;
class FlatButton;
class ReactiveNavigationController;
class Reachability;

namespace kit {
class EdgePins;
class LayoutConstraint;
}

// The main window's content: the stack navigation controller fed by the router's output, the
// modal overlay, the back button, the banner that says why the catalogue cannot be reached and
// the notice that a like was not kept (RepositoryProtocol::likeNotKeptNotification) or a change of
// the Roll not made (QueueServiceProtocol::changeNotMadeNotification). Requests of
// the main window pass here and are dropped while a transition runs.
class MainViewController final : public kit::ViewController {
    Q_OBJECT
public:
    // How long a change of the user's that was not kept is said.
    static constexpr std::chrono::seconds changeNoticeTime{10};

    struct Services {
        std::shared_ptr<RouterProtocol> router;
        // The network client's authorisation: false when the user must sign in.
        rx::Observable<bool> authorized;
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<AppearanceProtocol> appearance;
    };

    explicit MainViewController(Services services);
    ~MainViewController() override;

    rx::AnyObserver<Route> moveNext() const { return moveNextSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> moveBack() const { return moveBackSubject_.asObserver(); }

    const std::shared_ptr<ReactiveNavigationController>& navigationController() const { return navigationController_; }
    // The overlay on top, null without one.
    std::shared_ptr<kit::ViewController> modalViewController() const { return modals_.empty() ? nullptr : modals_.back(); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void setupViews();
    void setupBindings();
    void updateContainer(const NavigationOutput& output);
    void show(const std::shared_ptr<kit::ViewController>& controller, Transition transition);
    // Closes the overlays above the first `kept`, top first; returns where the keyboard was
    // before the lowest of them opened.
    QPointer<QWidget> closeModals(std::size_t kept = 0);
    // Gives the keyboard back to `to` if it can still take it, else to `fallback`.
    void returnKeyboard(const QPointer<QWidget>& to, QWidget* fallback);
    void toggleIssuesView(bool reachable);
    void shakeIssuesView();
    void sayChangeNotKept(const QString& sentence);
    void fadeBackButton(bool visible);

    Services services_;
    QPointer<FlatButton> backButton_;
    QPointer<ColoredView> buttonContainer_;
    QPointer<QWidget> contentContainer_;
    QPointer<QWidget> issuesView_;
    QPointer<QLabel> issuesText_;
    QPointer<kit::EdgePins> issuesViewPins_;
    QPointer<kit::LayoutConstraint> issuesViewOffsetConstraint_;
    // Says that a change to Favorites or the Roll was not kept, and why, for `changeNoticeTime`.
    QPointer<QWidget> changeNotice_;
    QPointer<QLabel> changeNoticeText_;
    QPointer<kit::EdgePins> changeNoticePins_;
    rx::SerialDisposable changeNoticeHiding_;
    // The overlays over the content, bottom first: a page, and the question over it.
    std::vector<std::shared_ptr<kit::ViewController>> modals_;
    // For each overlay, where the keyboard was as it opened.
    std::vector<QPointer<QWidget>> keyboardBefore_;
    // Where the keyboard was as the router's current step began.
    QPointer<QWidget> keyboardAtStep_;
    rx::PublishSubject<Route> moveNextSubject_;
    rx::PublishSubject<rx::Unit> moveBackSubject_;
    std::shared_ptr<ReactiveNavigationController> navigationController_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
