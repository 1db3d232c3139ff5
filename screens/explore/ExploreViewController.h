#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class ExploreViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the catalogue sections.
class ExploreViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit ExploreViewController(std::shared_ptr<ExploreViewModel> viewModel);
    ~ExploreViewController() override;

    const std::shared_ptr<ExploreViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<ExploreViewModel> viewModel_;
};

} // namespace velora
