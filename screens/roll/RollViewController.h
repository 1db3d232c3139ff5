#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class RollViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the pictures on the desktops and the waiting Roll.
class RollViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit RollViewController(std::shared_ptr<RollViewModel> viewModel);
    ~RollViewController() override;

    const std::shared_ptr<RollViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<RollViewModel> viewModel_;
};

} // namespace velora
