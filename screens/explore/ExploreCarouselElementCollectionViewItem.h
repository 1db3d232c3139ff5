#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/ReactiveCollectionViewItem.h"
#include "UI/ColoredView.h"

#include <QPointer>

namespace velora {

class ColoredView;

// One card of a carousel: the entry's picture filling the card, its title on a strip of the
// picture's colour.
class ExploreCarouselElementCollectionViewItem : public ReactiveCollectionViewItem<ComponentModel> {
    Q_OBJECT
public:
    ExploreCarouselElementCollectionViewItem();

    void setValue(const std::optional<ComponentModel>& value) override;
    void prepareForReuse() override;

    ColoredView* titleColoredView() const { return titleColoredView_; }

protected:
    void loadView() override;

private:
    QPointer<ColoredView> titleColoredView_;
};

} // namespace velora
