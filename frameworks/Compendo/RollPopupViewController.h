#pragma once

#include "Compendo/RollPopupViewModel.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace velora {

class ColoredView;

// Lays a view over the whole screen that shows the popup of its model as a rounded toast and
// lets every click beside the toast through to the screen beneath.
class RollPopupViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit RollPopupViewController(std::shared_ptr<RollPopupViewModel> viewModel);
    ~RollPopupViewController() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void show(const std::optional<QString>& message);
    void place();

    std::shared_ptr<RollPopupViewModel> viewModel_;
    QPointer<ColoredView> toast_;
    QPointer<QLabel> title_;
    QPointer<QLabel> text_;
    rx::DisposeBag bag_;
};

} // namespace velora
