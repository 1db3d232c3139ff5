#pragma once

#include "Fotrel/ManagedImageRequest.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"
#include "screens/explore/ExploreServices.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

class RouterProtocol;

// One preview of the section screen.
struct ExploreSectionItemViewModel {
    std::optional<ManagedImageRequest> imageRequest;
    QString title;
    Section::Style style;
    PreviewSegment segment;
    std::shared_ptr<RouterProtocol> router;

    // Opens the preview's collection or category, as the same preview does on the Explore tab.
    void didSelectItem() const;
};

// One catalogue section on its own: title, picture and previews, as stored.
class ExploreSectionViewModel {
public:
    using ItemViewModel = ExploreSectionItemViewModel;

    explicit ExploreSectionViewModel(QString id);
    ExploreSectionViewModel(QString id, ExploreServices services);

    const rx::Driver<std::optional<QString>>& title() const { return title_; }
    // The latest version's picture at full size; an empty one while none loads.
    const rx::Driver<QImage>& image() const { return image_; }
    const rx::Driver<std::vector<ItemViewModel>>& items() const { return items_; }
    // The screen is about to appear.
    rx::AnyObserver<rx::Unit> displayed() const { return displayed_.asObserver(); }

private:
    rx::Driver<std::optional<QString>> title_;
    rx::Driver<QImage> image_;
    rx::Driver<std::vector<ItemViewModel>> items_;
    rx::PublishSubject<rx::Unit> displayed_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
