#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

class QAbstractButton;

namespace velora {

namespace kit {
class Window;
}

class AskToKeepMenuAppViewModel;

// Asks once whether Velora keeps running in the tray: "Keep Running" or "Quit Velora"; where no
// tray host shows the item, says instead that closing quits Velora and stops the Roll: "Quit
// Velora" or "Cancel", quitting the default. The view
// is the overlay over the window that asks; the question itself is a dialog window of its own,
// centred over that window and modal to it, for as long as the view is shown. Return gives the
// default answer; Escape and the dialog's close button cancel it, answering nothing.
class AskToKeepMenuAppViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit AskToKeepMenuAppViewController(std::shared_ptr<AskToKeepMenuAppViewModel> viewModel);
    ~AskToKeepMenuAppViewController() override;

    const std::shared_ptr<AskToKeepMenuAppViewModel>& viewModel() const { return viewModel_; }

    bool cancelOperation() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    std::shared_ptr<AskToKeepMenuAppViewModel> viewModel_;
    QPointer<kit::Window> dialog_;
    QPointer<QAbstractButton> defaultButton_;
    rx::DisposeBag bag_;
};

} // namespace velora
