#include "MenuSlotsViewContoller.h"

#include "Compendo/ComponentModel.h"
#include "Compendo/RollGridComponent.h"
#include "Menu/MenuItemViewModel.h"
#include "Menu/MenuSlotsViewModel.h"
#include "UI/FlatButton.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"

#include <algorithm>

namespace velora {

namespace {

constexpr QSize itemSize(220, 140);

FlatButton* arrow(QWidget* parent, const char* name, const QString& title)
{
    auto* button = new FlatButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setTitle(title);
    button->setFixedSize(24, 32);
    return button;
}

} // namespace

MenuSlotsViewContoller::MenuSlotsViewContoller(std::shared_ptr<MenuSlotsViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

MenuSlotsViewContoller::~MenuSlotsViewContoller()
{
    bag_ = rx::DisposeBag();
}

void MenuSlotsViewContoller::loadView()
{
    auto* root = new QWidget();
    root->setFixedSize(itemSize);
    setView(root);
}

void MenuSlotsViewContoller::viewDidLoad()
{
    QWidget* root = view();
    cell_ = std::make_shared<RollGridComponent>();
    addChildViewController(cell_);
    cell_->view()->setParent(root);
    cell_->view()->setGeometry(QRect(QPoint(), itemSize));
    cell_->setShowsTitle(false);
    leftButtonContainer_ = arrow(root, "leftNavigationButton", QStringLiteral("‹"));
    leftButtonContainer_->setObjectName(QStringLiteral("leftButtonContainer"));
    leftButtonContainer_->move(0, (itemSize.height() - 32) / 2);
    rightButtonContainer_ = arrow(root, "rightNavigationButton", QStringLiteral("›"));
    rightButtonContainer_->setObjectName(QStringLiteral("rightButtonContainer"));
    rightButtonContainer_->move(itemSize.width() - 24, (itemSize.height() - 32) / 2);
    leftButtonContainer_->hide();
    rightButtonContainer_->hide();

    auto* self = this;
    static_cast<FlatButton*>(leftButtonContainer_)->tap()
        .subscribe([self](const rx::Unit&) { self->currentSlotChanged(Route::left); })
        .disposed(bag_);
    static_cast<FlatButton*>(rightButtonContainer_)->tap()
        .subscribe([self](const rx::Unit&) { self->currentSlotChanged(Route::right); })
        .disposed(bag_);
    viewModel_->items()
        .observeOn(rx::Schedulers::main())
        .subscribe([self](const MenuSlotsViewModel::Items& items) { self->slotsChanged(items); })
        .disposed(bag_);
}

void MenuSlotsViewContoller::slotsChanged(std::vector<std::shared_ptr<MenuItemViewModel>> items)
{
    slots_ = std::move(items);
    show(currentSlotChangedSubject.value());
}

void MenuSlotsViewContoller::currentSlotChanged(Route direction)
{
    if (slots_.size() <= 1)
        return;
    const int target = currentSlotChangedSubject.value() + (direction == Route::right ? 1 : -1);
    if (target < 0 || target >= int(slots_.size()))
        return;
    show(target);
}

void MenuSlotsViewContoller::show(int index)
{
    const int count = int(slots_.size());
    // A shorter list leaves the index on its last cell.
    const int current = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    if (current != currentSlotChangedSubject.value())
        currentSlotChangedSubject.onNext(current);
    leftButtonContainer_->setHidden(count <= 1 || current == 0);
    rightButtonContainer_->setHidden(count <= 1 || current == count - 1);
    cell_->disposeBag() = rx::DisposeBag();
    if (count == 0) {
        cell_->setValue(std::nullopt);
        return;
    }
    const auto& item = slots_[std::size_t(current)];
    cell_->setValue(ComponentModel(item->title(), std::nullopt, item->wallpaper().image(), nullptr));
    cell_->position().onNext(count == 1 ? std::optional<int>() : std::optional<int>(current + 1));
    cell_->setShareAvailable(false);
    item->paperState()
        .filter([](PaperState state) { return state != PaperState::notInRoll; })
        .map([](PaperState state) {
            return state == PaperState::loaded ? RollGridComponent::State::normal : RollGridComponent::State::loading;
        })
        .subscribe(cell_->state())
        .disposed(cell_->disposeBag());
    auto opened = item->opened();
    auto removed = item->removed();
    cell_->openButton()->tap().subscribe([opened](const rx::Unit&) { opened.onNext({}); }).disposed(cell_->disposeBag());
    cell_->deleteButton()->tap().subscribe([removed](const rx::Unit&) { removed.onNext({}); }).disposed(cell_->disposeBag());
    cell_->favoriteButton()->hide();
}

} // namespace velora
