#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class AskToKeepMenuAppViewModel;

// Stand-in: shows the screen's name and what it was opened for; missing: the question and its two answers.
class AskToKeepMenuAppViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit AskToKeepMenuAppViewController(std::shared_ptr<AskToKeepMenuAppViewModel> viewModel);
    ~AskToKeepMenuAppViewController() override;

    const std::shared_ptr<AskToKeepMenuAppViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<AskToKeepMenuAppViewModel> viewModel_;
};

} // namespace velora
