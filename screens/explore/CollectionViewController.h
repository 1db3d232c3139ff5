#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class CollectionViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the collection header and pictures.
class CollectionViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit CollectionViewController(std::shared_ptr<CollectionViewModel> viewModel);
    ~CollectionViewController() override;

    const std::shared_ptr<CollectionViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<CollectionViewModel> viewModel_;
};

} // namespace velora
