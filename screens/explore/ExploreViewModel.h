#pragma once

#include "Compendo/ComponentModel.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "navigation/Route.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/ExploreServices.h"

#include <memory>
#include <vector>

namespace velora {

class RouterProtocol;

// The Explore tab: the catalogue's sections, whether the empty placeholder hides, and where a
// chosen entry leads. One download is forced at once when the network was reachable at
// creation, then one for every `refreshed` value and every report that it is reachable again.
class ExploreViewModel {
public:
    // One entry of a section: a category or a collection preview.
    class ItemViewModel {
    public:
        ItemViewModel(ComponentModel componentModel, PreviewSegment segment, std::shared_ptr<RouterProtocol> router);

        const ComponentModel& componentModel() const { return componentModel_; }
        const PreviewSegment& segment() const { return segment_; }
        // Opens the collection, or the category for any other kind of entry.
        void didSelectItem() const;

    private:
        ComponentModel componentModel_;
        PreviewSegment segment_;
        std::shared_ptr<RouterProtocol> router_;
    };

    class SectionViewModel {
    public:
        SectionViewModel(const Section& section, const ExploreServices& services);

        const std::vector<ItemViewModel>& items() const { return items_; }
        Section::Style style() const { return style_; }
        // Title, subtitle and picture of the section's header.
        const ComponentModel& componentModel() const { return componentModel_; }
        // Opens the whole section from its title: the category list for a section made of
        // categories only, else the section's own screen.
        void didSelectTitle() const;

    private:
        std::vector<ItemViewModel> items_;
        Section::Style style_;
        ComponentModel componentModel_;
        Route titleRoute_;
        std::shared_ptr<RouterProtocol> router_;
    };

    ExploreViewModel();
    explicit ExploreViewModel(ExploreServices services);

    const rx::Driver<std::vector<SectionViewModel>>& sections() const { return sections_; }
    rx::AnyObserver<rx::Unit> refreshed() const { return refresh_.asObserver(); }
    // True first, then false while the last delivered catalogue is empty; built at each read.
    rx::Driver<bool> isPlaceholderHidden() const;

private:
    ExploreServices services_;
    rx::PublishSubject<rx::Unit> refresh_;
    rx::Observable<std::vector<Section>> elements_;
    rx::Driver<std::vector<SectionViewModel>> sections_;
};

} // namespace velora
