#pragma once

#include "ChangeSet.h"
#include "Compendo/ComponentModel.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "ScreenServices.h"
#include "UI/GridViewModel.h"
#include "rx/AnyObserver.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

class SharingSource;

// One favourite collection, split into its liked images and the rest. In edit mode single images
// are liked and unliked, each edit handed to the repository on its own; the whole collection is
// liked, put into the Roll (its liked images) or taken out, and shared.
class LibraryCollectionViewModel {
public:
    enum class LibraryState { normal, editing };
    enum class SectionState { inLibrary, outsideLibrary };

    class SectionViewModel {
    public:
        // One image of the collection.
        class ItemViewModel : public GridElementViewModel {
        public:
            ItemViewModel(Image image, Collection collection, rx::AnyObserver<ChangeSet::Action> actionSink,
                          bool editing, const ScreenServices& services);

            const Image& image() const { return image_; }
            const Collection& collection() const { return collection_; }
            bool editing() const { return editing_; }
            const ComponentModel& componentModel() const { return componentModel_; }
            // The add and delete buttons; each edit is reported where it is applied.
            void addAction() const;
            void removeAction() const;

        private:
            Image image_;
            Collection collection_;
            rx::DisposeBag disposeBag_;
            rx::AnyObserver<ChangeSet::Action> actionSink_;
            bool editing_;
            ComponentModel componentModel_;
        };
        using Element = ItemViewModel;
        using Items = std::vector<std::shared_ptr<ItemViewModel>>;

        SectionViewModel(ComponentModel componentModel, Items items, SectionState state)
            : componentModel_(std::move(componentModel)), items_(std::move(items)), state_(state)
        {
        }
        // The section header's content.
        const ComponentModel& componentModel() const { return componentModel_; }
        const Items& items() const { return items_; }
        SectionState state() const { return state_; }

    private:
        ComponentModel componentModel_;
        Items items_;
        SectionState state_;
    };
    using Section = SectionViewModel;
    using Sections = std::vector<std::shared_ptr<SectionViewModel>>;

    struct StatePipe {
        rx::AnyObserver<LibraryState> in;
        rx::Observable<LibraryState> out;
    };

    static constexpr std::chrono::milliseconds favoriteThrottle{300};

    explicit LibraryCollectionViewModel(QString id);
    LibraryCollectionViewModel(QString id, ScreenServices services);

    const QString& id() const { return id_; }

    // The Roll button, the view appearing, the favourite button.
    rx::AnyObserver<rx::Unit> selected() const { return selectedSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> displayed() const { return displayedSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> favorited() const { return favoritedSubject_.asObserver(); }

    // At least one image of the collection is liked.
    rx::Driver<bool> favoriting() const { return favoriting_; }
    // Some of its liked images are in the Roll.
    rx::Driver<bool> queueing() const { return queueing_; }
    rx::Driver<std::optional<ComponentModel>> componentModel() const { return componentModel_; }
    // None while the collection has no slug.
    rx::Driver<std::shared_ptr<SharingSource>> sharingSource() const { return sharingSource_; }
    StatePipe libraryStatePipe() const { return {libraryState_.asObserver(), libraryState_.asObservable()}; }
    // Always the two sections, liked images first; shared, without replay.
    rx::Observable<Sections> sections() const { return sections_; }
    // Reachable, and some image is liked; every change, repeats kept.
    rx::Observable<bool> isAddToRollAvailable() const { return isAddToRollAvailable_; }
    // An account is signed in: now, then every change.
    rx::Observable<bool> isSignedIn() const;
    // Shown only while the network is unreachable and the collection has no image.
    rx::Observable<bool> isPlaceholderHidden() const;
    rx::Observable<bool> _reachable() const;

    Sections createSections(const Collection& collection, LibraryState state) const
    {
        return makeSections(collection, state, actionsSubject_.asObserver(), services_);
    }

private:
    static Sections makeSections(const Collection& collection, LibraryState state,
                                 const rx::AnyObserver<ChangeSet::Action>& actionSink, const ScreenServices& services);

    QString id_;
    ScreenServices services_;
    rx::BehaviorSubject<LibraryState> libraryState_{LibraryState::normal};
    rx::PublishSubject<rx::Unit> favoritedSubject_;
    rx::PublishSubject<ChangeSet::Action> actionsSubject_;
    rx::PublishSubject<rx::Unit> displayedSubject_;
    rx::PublishSubject<rx::Unit> selectedSubject_;
    rx::Observable<Collection> collection_ = rx::Observable<Collection>::never();
    rx::Driver<bool> favoriting_{rx::Observable<bool>::never(), false};
    rx::Driver<bool> queueing_{rx::Observable<bool>::never(), false};
    rx::Driver<std::optional<ComponentModel>> componentModel_{rx::Observable<std::optional<ComponentModel>>::never(),
                                                              std::nullopt};
    rx::Driver<std::shared_ptr<SharingSource>> sharingSource_{rx::Observable<std::shared_ptr<SharingSource>>::never(),
                                                              nullptr};
    rx::Observable<Sections> sections_ = rx::Observable<Sections>::never();
    rx::Observable<bool> isAddToRollAvailable_ = rx::Observable<bool>::never();
    rx::DisposeBag disposeBag_;
};

} // namespace velora
