#pragma once

#include "Compendo/ReactiveCollectionViewItem.h"
#include "screens/explore/ExploreSectionViewModel.h"

namespace velora {

// One preview of the section screen: its picture clipped to a circle, whatever the style, and
// its title. `circular` only chooses the look of the frame.
class ExploreSectionCollectionItem : public ReactiveCollectionViewItem<ExploreSectionItemViewModel> {
    Q_OBJECT
public:
    explicit ExploreSectionCollectionItem(bool circular = false);

    void setValue(const std::optional<ExploreSectionItemViewModel>& value) override;

protected:
    void loadView() override;

private:
    bool circular_;
};

} // namespace velora
