/*
 * Connects the favourites grid, its header and two covering views to the view model. setupViews()
 * feeds the cells, the header and the covers. setupBindings() runs the edit mode as a loop through
 * the state pipe: a tap or a lost connection writes a state, and the state that comes out sets the
 * button's title and whether cells can be selected. The controller keeps no copy of that state.
 */
#include "LibraryViewController.h"

#include "CoverView.h"
#include "LibraryIntroViewController.h"
#include "LibraryIntroViewModel.h"
#include "Rivulo/IsSelectable.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/SolidRoundedButton.h"
#include "StartLibraryScreens.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"
#include "rx/Rx.h"
#include "screens/explore/PlaceholderView.h"
#include "rx/qt/Binder.h"

namespace velora {

using State = LibraryViewModel::LibraryState;

LibraryViewController::LibraryViewController(std::shared_ptr<LibraryViewModel> viewModel) : AbstractGridViewController(std::move(viewModel))
{
    startLibraryScreens();
}

LibraryViewController::~LibraryViewController() = default;

LibraryIntroViewController& LibraryViewController::introViewController()
{
    // The intro's view model is default-constructed, so it takes its services from
    // ScreenServices::container() and not from this screen's view model.
    if (!introViewController_)
        introViewController_ = std::make_shared<LibraryIntroViewController>(std::make_shared<LibraryIntroViewModel>());
    return *introViewController_;
}

EmptyViewPlaceholder& LibraryViewController::errorPlaceholder()
{
    if (!errorPlaceholder_) {
        // Made inside the controller's view. The QPointer turns null if the widget is destroyed,
        // and the next call then makes a new one.
        errorPlaceholder_ = makePlaceholder(*view(), EmptyViewPlaceholder::Mode::library);
        // It shows only for a signed-in account while the catalogue cannot be reached.
        errorPlaceholder_->setMessage(kit::localized(QStringLiteral(
            "Your Favorites cannot be shown while the catalogue cannot be reached. They are kept with your account.")));
        // Stays hidden until isPlaceholderHidden() gives false.
        errorPlaceholder_->hide();
    }
    return *errorPlaceholder_;
}

void LibraryViewController::setupViews()
{
    AbstractGridViewController::setupViews();
    // The items are observed on the main scheduler because the closure works on widgets.
    items()(viewModel()->items().observeOn(rx::Schedulers::main()))(
        [](int, const std::shared_ptr<LibraryViewModel::ItemViewModel>& item, EditableGridComponent& cell) {
            cell.setValue(item->componentModel());
            auto* deleteButton = cell.deleteButton();
            kit::setAccessibilityLabel(*deleteButton, kit::localized(QStringLiteral("Remove %1 from Favorites"))
                                                          .arg(item->componentModel().title()));
            // The flag belongs to the item, and a change of state delivers new items, so the
            // button follows the edit mode without a binding of its own.
            deleteButton->setHidden(!item->editing());
            // The subscription goes into the cell's bag and not the controller's, so it is tied to
            // the cell. The captured pointer keeps the item alive for as long as the subscription
            // lasts.
            deleteButton->tap().subscribe([item](rx::Unit) { item->removeAction(); }).disposed(cell.disposeBag());
        })
        .disposed(disposeBag);
    backgroundViewIsHidden().onNext(true);
    viewModel()->componentModel().subscribe(header()->componentModel()).disposed(disposeBag);
    // The intro is fetched before the flag is looked at, so the first value creates it even when
    // that value is false.
    viewModel()->showIntroScreen()
        .distinctUntilChanged()
        .subscribe(rx::Binder<bool>(this, [](LibraryViewController& self, bool shown) {
            QWidget* intro = self.introViewController().view();
            if (shown)
                cover(*self.view(), *intro);
            else
                intro->hide();
        }))
        .disposed(disposeBag);
    viewModel()->isPlaceholderHidden()
        .subscribe(rx::Binder<bool>(this, [](LibraryViewController& self, bool hidden) {
            EmptyViewPlaceholder& placeholder = self.errorPlaceholder();
            if (hidden)
                placeholder.hide();
            else
                cover(*self.view(), placeholder);
        }))
        .disposed(disposeBag);
}

bool LibraryViewController::cancelOperation()
{
    // True when there was an edit mode to leave, false when the screen was already in its normal
    // state.
    return viewModel()->endEditing();
}

void LibraryViewController::setupBindings()
{
    AbstractGridViewController::setupBindings();
    const auto pipe = viewModel()->libraryStatePipe();
    rx().viewWillAppear().subscribe(viewModel()->displayed()).disposed(disposeBag);
    // Only a tap starts this chain; the state is merely read at that moment. If the state itself
    // drove it, the value written to the pipe would come back and flip again. A tap in normal
    // gives editing, the next one normal.
    header()->actionButton()->tap()
        .withLatestFrom(pipe.out)
        .map([](State state) { return state == State::normal ? State::editing : State::normal; })
        .subscribe(pipe.in)
        .disposed(disposeBag);
    // One stream serves both subscriptions below. It is shared without replay, so the button's
    // subscription comes first to receive the starting value.
    const auto reachable = viewModel()->_reachable();
    reachable.distinctUntilChanged()
        .subscribe(rx::Binder<bool>(header()->actionButton(), [](SolidRoundedButton& button, bool enabled) {
            button.setEnabled(enabled);
        }))
        .disposed(disposeBag);
    // Losing the network ends the edit mode, since the button disabled above could no longer be
    // used for Done.
    reachable.filter([](bool up) { return !up; })
        .map([](bool) { return State::normal; })
        .subscribe(pipe.in)
        .disposed(disposeBag);
    pipe.out.distinctUntilChanged()
        .subscribe(rx::Binder<State>(header()->actionButton(), [](SolidRoundedButton& button, State state) {
            button.setTitle(kit::localized(state == State::editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
        }))
        .disposed(disposeBag);
    // Cells can be selected only in the normal state, as selecting an item leads to its
    // collection's page.
    if (auto* grid = collectionView())
        pipe.out.map([](State state) { return state == State::normal; })
            .distinctUntilChanged()
            .subscribe(reactive::isSelectable(*grid))
            .disposed(disposeBag);
}

} // namespace velora
