#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class ExploreSectionViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the grid of one section.
class ExploreSectionViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit ExploreSectionViewController(std::shared_ptr<ExploreSectionViewModel> viewModel);
    ~ExploreSectionViewController() override;

    const std::shared_ptr<ExploreSectionViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<ExploreSectionViewModel> viewModel_;
};

} // namespace velora
