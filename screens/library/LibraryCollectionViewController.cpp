/*
 * Shows one collection as a grid of up to two sections and connects its header, popup, placeholder
 * and sign-in intro to the view model. setupViews() builds the grid and the popup, and
 * setupBindings() subscribes the controls to the model's streams and sends taps back into its
 * observers. The edit state goes through one pipe: the Edit button, signing out and losing the
 * network write to it, while button availability, the button's title and grid selection read from
 * it. These subscriptions live in the screen's disposeBag, except the cell buttons' taps, which
 * live in the cell's.
 */
#include "LibraryCollectionViewController.h"

#include "CoverView.h"
#include "LibraryCollectionViewSectionHeader.h"
#include "LibraryIntroViewController.h"
#include "LibraryIntroViewModel.h"
#include "StartLibraryScreens.h"
#include "Compendo/EditableImageGridComponent.h"
#include "Compendo/RollPopupViewController.h"
#include "Compendo/RollPopupViewModel.h"
#include "Compendo/StatusButton.h"
#include "Rivulo/IsSelectable.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/SolidRoundedButton.h"
#include "UI/TooltipButton.h"
#include "account/SharingSource.h"
#include "kit/Accessibility.h"
#include "kit/EdgePins.h"
#include "kit/Localized.h"
#include "kit/RectEdge.h"
#include "screens/explore/PlaceholderView.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

namespace velora {

using Model = LibraryCollectionViewModel;
using State = Model::LibraryState;
using Section = Model::SectionViewModel;
using Item = Section::ItemViewModel;

namespace {

rx::Binder<bool> enabled(QWidget* widget)
{
    return rx::Binder<bool>(widget, [](QWidget& target, bool on) { target.setEnabled(on); });
}

// Gives nothing until both inputs have a value, then drops repeats: the pairs (true, false),
// (true, true), (false, true), (false, false) come out as false, true, false.
rx::Observable<bool> both(const rx::Observable<bool>& a, const rx::Observable<bool>& b)
{
    return rx::combineLatest(a, b, [](bool x, bool y) { return x && y; }).distinctUntilChanged();
}

} // namespace

// The parameter is copied into the base and read again for the popup, so it must not be moved
// from. popupViewModel_ is declared before popupViewController_ and is therefore ready when the
// controller takes it.
LibraryCollectionViewController::LibraryCollectionViewController(std::shared_ptr<LibraryCollectionViewModel> viewModel)
    : AbstractSectionViewController(viewModel)
    , popupViewModel_(std::make_shared<RollPopupViewModel>(
          RollPopupViewModel::Location::collection,
          viewModel->componentModel().asObservable().map([](const std::optional<ComponentModel>& model) {
              // While there is no model the popup gets no title.
              return model ? std::optional<QString>(model->title()) : std::nullopt;
          })))
    , popupViewController_(std::make_shared<RollPopupViewController>(popupViewModel_))
{
    startLibraryScreens();
}

LibraryCollectionViewController::~LibraryCollectionViewController() = default;

EmptyViewPlaceholder* LibraryCollectionViewController::placeholderView() const
{
    return placeholderView_;
}

void LibraryCollectionViewController::setupViews()
{
    setupCollection();
    QWidget* popup = popupViewController_->view();
    // Qt hides a widget when its parent changes, hence the show() below; raise() puts the popup
    // above the siblings already in the view.
    popup->setParent(view());
    kit::EdgePins::pin(*popup);
    popup->raise();
    popup->show();
    auto* body = header();
    body->shareButton()->setTooltip(kit::localized(QStringLiteral("Sharing")), kit::RectEdge::MaxY);
    body->shareButton()->setAccessibilityNames(kit::localized(QStringLiteral("Share")));
    // The same button adds and removes, so its tooltip follows the live state instead of being
    // fixed.
    body->queueButton()->setTooltip(viewModel()->queueing().asObservable(), kit::localized(QStringLiteral("Remove from Roll")),
                                    kit::localized(QStringLiteral("Add to Roll")), kit::RectEdge::MaxY);
    body->favoriteButton()->setTooltip(viewModel()->favoriting().asObservable(),
                                       kit::localized(QStringLiteral("Remove from Favorites")),
                                       kit::localized(QStringLiteral("Add to Favorites")), kit::RectEdge::MaxY);
}

void LibraryCollectionViewController::setupCollection()
{
    // Empty sections are left out so that no header stands over nothing. With no liked image the
    // first section shown is the one outside the library, so a section's index does not tell which
    // it is; the cells ask state() instead.
    const auto sections = viewModel()->sections().map([](const Model::Sections& all) {
        Model::Sections shown;
        std::copy_if(all.begin(), all.end(), std::back_inserter(shown),
                     [](const std::shared_ptr<Section>& section) { return !section->items().empty(); });
        return shown;
    });
    items<EditableImageGridComponent>()(sections)(
        [](int, const std::shared_ptr<Section>& section, const std::shared_ptr<Item>& item,
           EditableImageGridComponent& cell) {
            // Both buttons sit on the delete button's place; the section says which one shows.
            cell.addButton()->setGeometry(cell.deleteButton()->geometry());
            // Both flags are set on each pass, so a cell filled again keeps no button from its
            // previous item. Outside edit mode both are hidden; in edit mode exactly one shows.
            cell.addButton()->setHidden(!(item->editing() && section->state() == Model::SectionState::outsideLibrary));
            cell.deleteButton()->setHidden(!(item->editing() && section->state() == Model::SectionState::inLibrary));
            // The taps go into the cell's own bag, not the screen's, which ties them to the cell.
            // The lambda holds the item, so it stays alive while its button can be tapped.
            cell.addButton()->tap().subscribe([item](rx::Unit) { item->addAction(); }).disposed(cell.disposeBag());
            cell.deleteButton()->tap().subscribe([item](rx::Unit) { item->removeAction(); }).disposed(cell.disposeBag());
            cell.setValue(item->componentModel());
            // The buttons look alike in every cell; the picture's title in the label lets a screen
            // reader tell them apart.
            const QString picture = item->componentModel().title();
            kit::setAccessibilityLabel(*cell.addButton(), kit::localized(QStringLiteral("Add %1 to Favorites")).arg(picture));
            kit::setAccessibilityLabel(*cell.deleteButton(),
                                       kit::localized(QStringLiteral("Remove %1 from Favorites")).arg(picture));
        })
        .disposed(disposeBag);
    sectionHeaders<LibraryCollectionViewSectionHeader>()(sections)(
        [](int, const std::shared_ptr<Section>& section, LibraryCollectionViewSectionHeader& view) {
            view.show(section->componentModel());
        })
        .disposed(disposeBag);
}

void LibraryCollectionViewController::setupBindings()
{
    const auto& model = viewModel();
    auto* body = header();
    // The placeholder is created before its first value is applied, so it takes the right
    // visibility at once.
    model->isPlaceholderHidden()
        .subscribe(rx::Binder<bool>(this, [](LibraryCollectionViewController& self, bool hidden) {
            if (!self.placeholderView_)
                self.placeholderView_ = makePlaceholder(*self.view(), EmptyViewPlaceholder::Mode::collection);
            self.placeholderView_->setHidden(hidden);
        }))
        .disposed(disposeBag);

    const auto pipe = model->libraryStatePipe();
    const auto normal = pipe.out.map([](State state) { return state == State::normal; });
    // The shared reachability stream gives its current value to its first subscriber only:
    // each binding reads its own, so each starts from the state the screen opens in.
    both(normal, model->isAddToRollAvailable()).subscribe(enabled(body->queueButton())).disposed(disposeBag);
    both(normal, model->_reachable()).subscribe(enabled(body->favoriteButton())).disposed(disposeBag);
    // A collection without a sharing source leaves the share button disabled.
    both(normal, model->sharingSource().asObservable().map([](const std::shared_ptr<SharingSource>& source) {
        return source != nullptr;
    }))
        .subscribe(enabled(body->shareButton()))
        .disposed(disposeBag);
    // This one ignores the edit state, since the same button must stay usable as Done while
    // editing.
    model->_reachable().distinctUntilChanged().subscribe(enabled(body->actionButton())).disposed(disposeBag);
    // The collection's likes are the account's: signed out, the page shows what Favorites shows then.
    model->isSignedIn()
        .subscribe(rx::Binder<bool>(this, [](LibraryCollectionViewController& self, bool signedIn) {
            // The intro is made on the first value, whichever it is, and kept; later changes only
            // hide it or lay it over the view again.
            if (!self.introViewController_)
                self.introViewController_ = std::make_shared<LibraryIntroViewController>(std::make_shared<LibraryIntroViewModel>());
            QWidget* intro = self.introViewController_->view();
            if (signedIn)
                intro->hide();
            else
                cover(*self.view(), *intro);
        }))
        .disposed(disposeBag);
    // Signing out ends editing, so the page is back in its normal state when the user signs in
    // again.
    model->isSignedIn()
        .filter([](bool signedIn) { return !signedIn; })
        .map([](bool) { return State::normal; })
        .subscribe(pipe.in)
        .disposed(disposeBag);
    // Losing the network also ends editing, as edits made while unreachable are dropped by the
    // view model. The state is checked first, so nothing is written when the page is already
    // normal.
    model->_reachable().filter([](bool up) { return !up; })
        .withLatestFrom(pipe.out)
        .filter([](State state) { return state == State::editing; })
        .map([](State) { return State::normal; })
        .subscribe(pipe.in)
        .disposed(disposeBag);

    // Empty models are filtered out, so the background and the header keep the last real one.
    const auto present = model->componentModel().asObservable()
                             .filter([](const std::optional<ComponentModel>& value) { return value.has_value(); })
                             .map([](const std::optional<ComponentModel>& value) { return *value; });
    present.subscribe(backgroundComponentModel()).disposed(disposeBag);
    present.subscribe(body->componentModel()).disposed(disposeBag);
    model->queueing().asObservable().subscribe(body->queueButton()->inRoll()).disposed(disposeBag);
    // The state the screen opens with is no news; every later one is, repeats included.
    model->queueing().asObservable()
        .skip(1)
        .map([](bool in) { return in ? RollPopupViewModel::State::addedToRoll : RollPopupViewModel::State::removedFromRoll; })
        .subscribe(popupViewModel_->state())
        .disposed(disposeBag);
    model->favoriting().asObservable().subscribe(body->favoriteState()).disposed(disposeBag);
    // Sent on every appearance, not just the first; the view model answers by setting the back
    // image.
    rx().viewWillAppear().subscribe(model->displayed()).disposed(disposeBag);
    // A tap carries no direction. The view model picks add or remove from its own latest state,
    // and the favourite button below works the same way.
    body->queueButton()->tap().subscribe(model->selected()).disposed(disposeBag);
    body->favoriteButton()->tap().subscribe(model->favorited()).disposed(disposeBag);
    // The filter sits on the source stream, so a null never replaces the latest real source, and a
    // tap before the first real one does nothing. The picker is anchored to the button itself.
    body->shareButton()->tap()
        .withLatestFrom(model->sharingSource().asObservable().filter(
            [](const std::shared_ptr<SharingSource>& source) { return source != nullptr; }))
        .subscribe(rx::Binder<std::shared_ptr<SharingSource>>(
            body->shareButton(),
            [](TooltipButton& button, const std::shared_ptr<SharingSource>& source) { source->showPicker(&button); }))
        .disposed(disposeBag);
    // Each tap writes the opposite of the current state: normal becomes editing, editing becomes
    // normal.
    body->actionButton()->tap()
        .withLatestFrom(pipe.out)
        .map([](State state) { return state == State::normal ? State::editing : State::normal; })
        .subscribe(pipe.in)
        .disposed(disposeBag);
    pipe.out.distinctUntilChanged()
        .subscribe(rx::Binder<State>(body->actionButton(), [](SolidRoundedButton& button, State state) {
            button.setTitle(kit::localized(state == State::editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
        }))
        .disposed(disposeBag);
    // Turning selection off while editing is what keeps a click on an image from opening it.
    if (auto* grid = collectionView())
        normal.distinctUntilChanged().subscribe(reactive::isSelectable(*grid)).disposed(disposeBag);
}

} // namespace velora
