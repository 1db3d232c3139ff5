#pragma once

#include "kit/ViewController.h"

#include <memory>

namespace velora {

class TutorialWebViewModel;

// The tutorial page drawn with widgets, so that a first launch shows it without starting the
// web engine. It tells its model what the web page would: "windowClose" with the launch-at-login
// choice when the page offers one.
class TutorialViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit TutorialViewController(std::shared_ptr<TutorialWebViewModel> viewModel);
    ~TutorialViewController() override;

    const std::shared_ptr<TutorialWebViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<TutorialWebViewModel> viewModel_;
};

} // namespace velora
