#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class LibraryCollectionViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the pictures of one favourite collection.
class LibraryCollectionViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit LibraryCollectionViewController(std::shared_ptr<LibraryCollectionViewModel> viewModel);
    ~LibraryCollectionViewController() override;

    const std::shared_ptr<LibraryCollectionViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<LibraryCollectionViewModel> viewModel_;
};

} // namespace velora
