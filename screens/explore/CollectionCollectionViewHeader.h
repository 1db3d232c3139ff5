#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/StatusButton.h"
#include "UI/TooltipButton.h"
#include "rx/qt/Binder.h"

#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace velora {

namespace kit {
class TextField;
}

// The head of a collection screen: its title and the Roll, favourite and share buttons, in the
// picture's dominant colour; the favourite button turns gold while the collection is one.
class CollectionCollectionViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit CollectionCollectionViewHeader(QWidget* parent = nullptr);

    kit::TextField* titleLabel() const { return titleLabel_; }
    StatusButton* queueButton() const { return queueButton_; }
    TooltipButton* favoriteButton() const { return favoriteButton_; }
    TooltipButton* shareButton() const { return shareButton_; }

    rx::Binder<ComponentModel> componentModel();
    rx::Binder<bool> favoriteState();
    // Back to no model and not a favourite.
    void prepareForReuse();

private:
    void setup();

    QPointer<kit::TextField> titleLabel_;
    QPointer<StatusButton> queueButton_;
    QPointer<TooltipButton> favoriteButton_;
    QPointer<TooltipButton> shareButton_;
    std::optional<ComponentModel> model_;
    bool favorited_ = false;
};

} // namespace velora
