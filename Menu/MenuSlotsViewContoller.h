#pragma once

#include "kit/ViewController.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"

#include <memory>
#include <vector>

class QWidget;

namespace velora {

class FlatButton;
class MenuItemViewModel;
class MenuSlotsViewModel;
class RollGridComponent;

// The strip of pictures now on the desktops, one 220 x 140 cell per page, with arrows that page
// by one. The current index always names an existing cell: it is clamped whenever the list
// shrinks or a page is asked for past either end.
class MenuSlotsViewContoller final : public kit::ViewController {
    Q_OBJECT
public:
    enum class Route { left, right };

    explicit MenuSlotsViewContoller(std::shared_ptr<MenuSlotsViewModel> viewModel);
    ~MenuSlotsViewContoller() override;

    // The current cell's index; starts at 0.
    rx::BehaviorSubject<int> currentSlotChangedSubject{0};
    const std::vector<std::shared_ptr<MenuItemViewModel>>& items() const { return slots_; }
    RollGridComponent* cell() const { return cell_.get(); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void slotsChanged(std::vector<std::shared_ptr<MenuItemViewModel>> items);
    void currentSlotChanged(Route direction);
    void show(int index);

    std::shared_ptr<MenuSlotsViewModel> viewModel_;
    std::vector<std::shared_ptr<MenuItemViewModel>> slots_;
    std::shared_ptr<RollGridComponent> cell_;
    QWidget* leftButtonContainer_ = nullptr;
    QWidget* rightButtonContainer_ = nullptr;
    rx::DisposeBag bag_;
};

} // namespace velora
