/*
 * Adds buttons, a position number and a spinner to the shared grid cell. Values arrive through
 * binders and setters, which call view() before they touch the widgets. The accessible names
 * depend on both the title and the favourite state, so a change of either runs nameButtons()
 * again.
 */
#include "RollGridComponent.h"

#include "CellView.h"
#include "CompendoImages.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"

#include <QLabel>

namespace velora {

RollGridComponent::RollGridComponent() : GridComponent(QStringLiteral("RollGridComponent")) {}

void RollGridComponent::setValue(const std::optional<ComponentModel>& value)
{
    // The base goes first: nameButtons() reads the title back through value().
    GridComponent::setValue(value);
    nameButtons();
}

void RollGridComponent::nameButtons()
{
    view();
    const QString picture = value() ? value()->title() : QString();
    const auto name = [&](FlatButton* button, const char* text) {
        // The text is looked up with its %1 still in place and the title put in afterwards, so one
        // entry serves every picture: "Share %1" becomes "Share First-Light".
        kit::setAccessibilityLabel(*button, kit::localized(QLatin1String(text)).arg(picture));
    };
    name(deleteButton_, "Remove %1 from the Roll");
    name(openButton_, "Open the collection of %1");
    name(shareButton_, "Share %1");
    name(favoriteButton_, favorite_ ? "Remove %1 from Favorites" : "Add %1 to Favorites");
    kit::setAccessibilityChecked(*favoriteButton_, favorite_);
}

rx::Binder<std::optional<int>> RollGridComponent::position()
{
    return rx::Binder<std::optional<int>>(this, [](RollGridComponent& cell, const std::optional<int>& position) {
        cell.view();
        // Zero is a number like the others: 0 shows "0", while -1 hides the label.
        const bool shown = position && *position >= 0;
        cell.positionLabel_->setText(shown ? QString::number(*position) : QString());
        cell.positionLabel_->setHidden(!shown);
    });
}

rx::Binder<bool> RollGridComponent::isFavorite()
{
    return rx::Binder<bool>(this, [](RollGridComponent& cell, bool favorite) {
        cell.view();
        cell.favoriteButton_->setImage(favoriteImage(favorite));
        // Stored before nameButtons(), which reads it to choose between adding and removing.
        cell.favorite_ = favorite;
        cell.nameButtons();
    });
}

rx::Binder<RollGridComponent::State> RollGridComponent::state()
{
    return rx::Binder<State>(this, [](RollGridComponent& cell, State state) {
        cell.view();
        if (state == State::loading)
            cell.spinner_->start();
        else
            cell.spinner_->stop();
    });
}

void RollGridComponent::setShareAvailable(bool available)
{
    view();
    shareButton_->setHidden(!available);
    if (auto* cell = dynamic_cast<CellView*>(view()))
        cell->layoutNow();
}

void RollGridComponent::setShowsTitle(bool shows)
{
    // Set before layoutNow(), so that a layout asking showsTitle() gets the new answer.
    showsTitle_ = shows;
    if (auto* cell = dynamic_cast<CellView*>(view())) {
        cell->layoutNow();
        textField()->setHidden(!shows);
    }
}

} // namespace velora
