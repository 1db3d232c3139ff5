#pragma once

#include "ChangeSet.h"
#include "Compendo/ComponentModel.h"
#include "Model/Collection.h"
#include "Model/PreviewSegment.h"
#include "ScreenServices.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <memory>
#include <vector>

namespace velora {

// The Favorites tab: the collections holding liked images, an edit mode that removes them one at
// a time, and when the intro or the offline placeholder covers the grid. Refreshes whenever the
// screen appears and whenever the network comes back.
class LibraryViewModel {
public:
    enum class LibraryState { normal, editing };

    // One favourite collection of the grid; items are rebuilt, never updated.
    class ItemViewModel : public GridElementViewModel {
    public:
        ItemViewModel(PreviewSegment segment, rx::AnyObserver<ChangeSet::Action> actionSink, bool editing,
                      const ScreenServices& services);

        const PreviewSegment& segment() const { return segment_; }
        bool editing() const { return editing_; }
        const ComponentModel& componentModel() const { return componentModel_; }
        // The delete button: the removal is reported where it is applied.
        void removeAction() const;

    private:
        PreviewSegment segment_;
        rx::AnyObserver<ChangeSet::Action> actionSink_;
        rx::DisposeBag disposeBag_;
        bool editing_;
        ComponentModel componentModel_;
    };
    using Element = ItemViewModel;
    using Items = std::vector<std::shared_ptr<ItemViewModel>>;

    // Both ends of the mode; `out` gives the current mode first.
    struct StatePipe {
        rx::AnyObserver<LibraryState> in;
        rx::Observable<LibraryState> out;
    };

    LibraryViewModel();
    explicit LibraryViewModel(ScreenServices services);

    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }
    // The header's content: one value.
    rx::Observable<ComponentModel> componentModel() const { return componentModel_; }
    rx::Observable<bool> showIntroScreen() const { return showIntroScreen_; }
    StatePipe libraryStatePipe() const { return {libraryState_.asObserver(), libraryState_.asObservable()}; }
    // Leaves the edit mode (Escape); false when it was not on.
    bool endEditing();
    rx::Observable<Items> items() const { return items_; }
    // Shown only while signed in, the network unreachable and no favourite stored.
    rx::Observable<bool> isPlaceholderHidden() const;
    // The network is reachable: now, then every change.
    rx::Observable<bool> _reachable() const;

    Items createItems(const std::vector<Collection>& collections, LibraryState state) const;

private:
    rx::Observable<bool> reachableNow() const;

    ScreenServices services_;
    rx::PublishSubject<rx::Unit> displayed_;
    rx::PublishSubject<ChangeSet::Action> actionsSubject_;
    rx::BehaviorSubject<LibraryState> libraryState_{LibraryState::normal};
    rx::Observable<std::vector<Collection>> collections_ = rx::Observable<std::vector<Collection>>::never();
    rx::Observable<Items> items_ = rx::Observable<Items>::never();
    rx::Observable<ComponentModel> componentModel_ = rx::Observable<ComponentModel>::never();
    rx::Observable<bool> showIntroScreen_ = rx::Observable<bool>::never();
    rx::Observable<bool> signedIn_ = rx::Observable<bool>::never();
    rx::DisposeBag disposeBag_;
};

} // namespace velora
