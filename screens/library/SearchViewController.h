#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class SearchViewModel;

// Stand-in: shows the query; the result grid is missing.
class SearchViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit SearchViewController(std::shared_ptr<SearchViewModel> viewModel);
    ~SearchViewController() override;

    const std::shared_ptr<SearchViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<SearchViewModel> viewModel_;
    rx::DisposeBag bag_;
};

} // namespace velora
