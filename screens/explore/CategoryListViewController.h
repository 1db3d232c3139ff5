#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class CategoryListViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the list of categories.
class CategoryListViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit CategoryListViewController(std::shared_ptr<CategoryListViewModel> viewModel);
    ~CategoryListViewController() override;

    const std::shared_ptr<CategoryListViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<CategoryListViewModel> viewModel_;
};

} // namespace velora
