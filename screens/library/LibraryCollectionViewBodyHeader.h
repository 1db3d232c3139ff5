#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/AnyObserver.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup();
    // A title too long for the row beside the buttons goes above them, wrapping.
    void arrange();

    QPointer<QVBoxLayout> column_;
    QPointer<QHBoxLayout> row_;
    QPointer<kit::TextField> textField_;
    QPointer<SolidRoundedButton> actionButton_;
    QPointer<StatusButton> queueButton_;
    QPointer<TooltipButton> favoriteButton_;
    QPointer<TooltipButton> shareButton_;
    std::optional<ComponentModel> model_;
    bool favorited_ = false;
};

} // namespace velora
