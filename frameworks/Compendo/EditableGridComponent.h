#pragma once

#include "Compendo/GridComponent.h"
#include "UI/SolidRoundedButton.h"

#include <QPointer>

namespace velora {

// The model's picture with its title underneath and a delete button in the corner.
class EditableGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    EditableGridComponent();

    SolidRoundedButton* deleteButton() const { return deleteButton_; }

private:
    friend void registerCompendoNibs();
    QPointer<SolidRoundedButton> deleteButton_;
};

} // namespace velora
