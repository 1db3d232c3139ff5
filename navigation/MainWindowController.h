#pragma once

#include "Mivakit/QDFeedbackController.h"
#include "kit/WindowController.h"
#include "kit/WindowDelegate.h"
#include "navigation/MainViewController.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

#include <QPointer>
#include <memory>

namespace velora {

class Preferences;
class RaterProtocol;
class SignInNoticeViewController;
class TrackerServiceProtocol;
template<class Value>
class SegmentedControl;

namespace kit {
class ProgressIndicator;
class SearchField;
} // namespace kit

// The main window: tabs, search field and activity indicator tied to the router and to the
// main view controller that fills the window; the menu commands it answers; and what closing
// it means.
class MainWindowController : public kit::WindowController, public kit::WindowDelegate, public QDFeedbackControllerDelegate {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<RouterProtocol> router;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<TrackerServiceProtocol> tracker;
        // Whether network requests are under way; any thread.
        rx::Observable<bool> networkActivity;
        std::shared_ptr<RaterProtocol> rater;
        rx::Observable<bool> authorized;
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<AppearanceProtocol> appearance;
    };

    explicit MainWindowController(Services services);
    ~MainWindowController() override;

    void showWindow() override;
    // Quits when the stored answer says the menu-bar item goes too.
    void close() override;

    // Menu commands; each ignores its sender.
    Q_INVOKABLE void showProfile(QObject* sender = nullptr);
    Q_INVOKABLE void showTutorial(QObject* sender = nullptr);
    Q_INVOKABLE void showFeedbackDialog(QObject* sender = nullptr);
    Q_INVOKABLE void rateUs(QObject* sender = nullptr);
    // A back step, unless the first launch is still on.
    Q_INVOKABLE void cancel(QObject* sender = nullptr);

    bool windowShouldClose(kit::Window& window) override;
    QWidget* feedbackController(QDFeedbackController& controller, QDFeedbackMode mode) override;

    const std::shared_ptr<MainViewController>& mainViewController() const { return mainViewController_; }
    SegmentedControl<Route>* segmentedControl() const { return segmentedControl_; }

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    void setupViews();
    void setupBindings();

    Services services_;
    QPointer<kit::SearchField> searchField_;
    QPointer<QWidget> segmentedControlContainer_;
    QPointer<kit::ProgressIndicator> activityIndicator_;
    QPointer<QWidget> toolbar_;
    SegmentedControl<Route>* segmentedControl_ = nullptr;
    std::shared_ptr<MainViewController> mainViewController_;
    std::weak_ptr<SignInNoticeViewController> notice_;
    rx::PublishSubject<rx::Unit> cancelSubject_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
