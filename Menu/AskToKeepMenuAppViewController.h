#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class AskToKeepMenuAppViewModel;

// Asks once whether Velora keeps running in the tray: "Keep Running" or "Quit Velora". Esc
// neither answers nor closes it.
class AskToKeepMenuAppViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit AskToKeepMenuAppViewController(std::shared_ptr<AskToKeepMenuAppViewModel> viewModel);
    ~AskToKeepMenuAppViewController() override;

    const std::shared_ptr<AskToKeepMenuAppViewModel>& viewModel() const { return viewModel_; }

    bool cancelOperation() override { return true; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<AskToKeepMenuAppViewModel> viewModel_;
    rx::DisposeBag bag_;
};

} // namespace velora
