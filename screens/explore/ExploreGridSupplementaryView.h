#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/ReactiveSupplementaryView.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>

namespace velora {

class ExploreSectionTitleLink;

namespace kit {
class TextField;
}

// The frame of a grid section: its title in black in the block's top strip.
class ExploreGridSupplementaryView : public ReactiveSupplementaryView<ComponentModel> {
    Q_OBJECT
public:
    explicit ExploreGridSupplementaryView(QWidget* parent = nullptr);

    // Nothing keeps the title shown.
    void setValue(const std::optional<ComponentModel>& model);

    kit::TextField* textField() const { return textField_; }
    // Each click on the title's text.
    rx::Observable<rx::Unit> titleClicks() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<kit::TextField> textField_;
    ExploreSectionTitleLink* titleLink_ = nullptr;
};

} // namespace velora
