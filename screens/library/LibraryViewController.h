#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class LibraryViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the favourite collections.
class LibraryViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit LibraryViewController(std::shared_ptr<LibraryViewModel> viewModel);
    ~LibraryViewController() override;

    const std::shared_ptr<LibraryViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<LibraryViewModel> viewModel_;
};

} // namespace velora
