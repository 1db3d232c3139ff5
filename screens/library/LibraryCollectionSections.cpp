/*
 * Splits a collection's images into a liked section and a section of the rest, with an item per
 * image that opens its route when selected. Items do not change likes themselves: they push insert
 * or remove actions into one sink shared by both sections. The editing flag is fixed when an item
 * is made, so a change of state needs a new call to makeSections.
 */
#include "LibraryCollectionViewModel.h"

#include "kit/Localized.h"
#include "navigation/RouterProtocol.h"

#include <algorithm>

namespace velora {

using ItemViewModel = LibraryCollectionViewModel::SectionViewModel::ItemViewModel;

ItemViewModel::ItemViewModel(Image image, Collection collection, rx::AnyObserver<ChangeSet::Action> actionSink,
                             bool editing, const ScreenServices& services)
    : image_(std::move(image))
    , collection_(std::move(collection))
    , actionSink_(std::move(actionSink))
    , editing_(editing)
    // The cell shows no title; a screen reader says the picture's name, as the Roll does.
    , componentModel_(image_.id(), std::nullopt, image_, services.fotrel)
{
    // Without a router a selection opens nothing here. The ids are copied, so the route is built
    // without reaching back into the item.
    if (services.router)
        selected()
            .asObservable()
            .map([imgId = image_.id(), clnId = collection_.id()](rx::Unit) { return Route::image(imgId, clnId); })
            .subscribe(services.router->moveNext())
            .disposed(disposeBag_);
}

void ItemViewModel::addAction() const
{
    actionSink_.onNext(ChangeSet::Action::insert(image_.id()));
}

void ItemViewModel::removeAction() const
{
    actionSink_.onNext(ChangeSet::Action::remove(image_.id()));
}

LibraryCollectionViewModel::Sections LibraryCollectionViewModel::makeSections(
    const Collection& collection, LibraryState state, const rx::AnyObserver<ChangeSet::Action>& actionSink,
    const ScreenServices& services)
{
    const bool editing = state == LibraryState::editing;
    SectionViewModel::Items liked;
    SectionViewModel::Items others;
    // Only a liked value of true counts: five images with two liked give sections of two and
    // three, in the collection's order.
    for (const auto& image : collection.images())
        (image.liked() == true ? liked : others)
            .push_back(std::make_shared<ItemViewModel>(image, collection, actionSink, editing, services));
    const auto header = [&](const char* title) {
        return ComponentModel(kit::localized(QString::fromUtf8(title)), std::nullopt, collection.thumbnail(),
                              services.fotrel);
    };
    // The liked section stays first and is returned even when empty, because the view model reads
    // front() to learn whether anything is liked.
    return {std::make_shared<SectionViewModel>(header("In Library"), std::move(liked), SectionState::inLibrary),
            std::make_shared<SectionViewModel>(header("More wallpapers in this collection"), std::move(others),
                                               SectionState::outsideLibrary)};
}

} // namespace velora
