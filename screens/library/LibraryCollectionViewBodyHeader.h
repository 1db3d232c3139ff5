#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/AnyObserver.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace velora {

class SolidRoundedButton;
class StatusButton;
class TooltipButton;
namespace kit {
class TextField;
}

// The band above a favourite collection: its title in the collection's colour, Edit/Done, and
// the Roll, favourite (gold while a favourite) and share buttons.
class LibraryCollectionViewBodyHeader : public QWidget {
    Q_OBJECT
public:
    explicit LibraryCollectionViewBodyHeader(QWidget* parent = nullptr);

    kit::TextField* textField() const;
    SolidRoundedButton* actionButton() const;
    StatusButton* queueButton() const;
    TooltipButton* favoriteButton() const;
    TooltipButton* shareButton() const;

    rx::AnyObserver<ComponentModel> componentModel();
    rx::AnyObserver<bool> favoriteState();

private:
    void setup();

    QPointer<kit::TextField> textField_;
    QPointer<SolidRoundedButton> actionButton_;
    QPointer<StatusButton> queueButton_;
    QPointer<TooltipButton> favoriteButton_;
    QPointer<TooltipButton> shareButton_;
    std::optional<ComponentModel> model_;
    bool favorited_ = false;
};

} // namespace velora
