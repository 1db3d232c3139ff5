#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class CategoryViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the grid of one category.
class CategoryViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit CategoryViewController(std::shared_ptr<CategoryViewModel> viewModel);
    ~CategoryViewController() override;

    const std::shared_ptr<CategoryViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<CategoryViewModel> viewModel_;
};

} // namespace velora
