#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class WebViewModelProtocol;

// Stand-in: shows the page's title, and a Close button where the page has one; the web view is
// missing.
class WebViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit WebViewController(std::shared_ptr<WebViewModelProtocol> viewModel);
    ~WebViewController() override;

    const std::shared_ptr<WebViewModelProtocol>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<WebViewModelProtocol> viewModel_;
};

} // namespace velora
