#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <functional>
#include <memory>

class QWebEngineProfile;

namespace velora {

class ActivityIndicator;
class ColoredView;
class DraggableEffectView;
class EmptyViewPlaceholder;
class WebView;
class WebViewModelProtocol;

// Shows one page of its model: loads what the model asks, shows the placeholder, the indicator
// and a refusal in place of the page as it says, and tells it of loads, messages, Escape and
// appearing.
class WebViewController : public kit::ViewController {
    Q_OBJECT
public:
    static const QString nibName;
    // A load that runs this long fails.
    static constexpr std::chrono::seconds loadTimeout{60};

    // The page runs in `profile`, the program's own when none is given.
    explicit WebViewController(std::shared_ptr<WebViewModelProtocol> viewModel, QWebEngineProfile* profile = nullptr);
    ~WebViewController() override;

    // Registers the interfaces "WebViewController" and "ErrorView"; idempotent.
    static void registerNib();

    const std::shared_ptr<WebViewModelProtocol>& viewModel() const { return viewModel_; }
    WebView* webView();

    // Outlets.
    QPointer<ActivityIndicator> progressView;
    QPointer<ColoredView> colorView;
    QPointer<DraggableEffectView> effectView;
    QPointer<EmptyViewPlaceholder> placeholderView;
    QPointer<QWidget> container;
    // Shown in place of the page when the model refuses one: its text and a Back button.
    QPointer<QWidget> refusalView;

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    struct Private;
    // Loads what the program asks for, through `load`.
    void open(std::function<void()> load);
    // Loads again the page whose process ended.
    void reopen();
    // Ends the page's process after a load it did not finish.
    void endPageProcess();
    void updateProgress(bool hidden);
    void updatePageShown();
    void takeKeyboard();

    std::shared_ptr<WebViewModelProtocol> viewModel_;
    std::unique_ptr<Private> d_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
