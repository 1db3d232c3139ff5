#pragma once

#include "Compendo/GridComponent.h"
#include "UI/ActivityIndicator.h"
#include "UI/FlatButton.h"
#include "rx/qt/Binder.h"

#include <QPointer>

class QLabel;

namespace velora {

// A picture of the Roll or of the desktops: its position number, its title underneath unless
// switched off, buttons to delete, favour, open and share it, and a spinner over it while it
// loads. Reused under "RollGridComponent". Its buttons are named for the picture they act on
// ("Remove First-Light from the Roll").
class RollGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    enum class State { normal, loading };

    RollGridComponent();

    void setValue(const std::optional<ComponentModel>& value) override;

    FlatButton* deleteButton() const { return deleteButton_; }
    FlatButton* favoriteButton() const { return favoriteButton_; }
    FlatButton* openButton() const { return openButton_; }
    FlatButton* shareButton() const { return shareButton_; }

    // The number shown on the picture; none, or a negative one, shows no number.
    rx::Binder<std::optional<int>> position();
    rx::Binder<bool> isFavorite();
    rx::Binder<State> state();
    // An unavailable share button is not shown.
    void setShareAvailable(bool available);
    // Whether the title line shows under the picture; without it the picture takes the whole
    // cell. On at first.
    bool showsTitle() const { return showsTitle_; }
    void setShowsTitle(bool shows);

private:
    friend void registerCompendoNibs();
    void nameButtons();

    QPointer<FlatButton> deleteButton_;
    QPointer<FlatButton> favoriteButton_;
    QPointer<FlatButton> openButton_;
    QPointer<FlatButton> shareButton_;
    QPointer<QLabel> positionLabel_;
    QPointer<ActivityIndicator> spinner_;
    bool showsTitle_ = true;
    bool favorite_ = false;
};

} // namespace velora
