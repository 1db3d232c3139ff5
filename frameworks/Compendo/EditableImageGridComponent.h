#pragma once

#include "Compendo/GridComponent.h"
#include "UI/SolidRoundedButton.h"

#include <QPointer>

namespace velora {

// The model's picture alone, with an add and a delete button.
class EditableImageGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    EditableImageGridComponent();

    SolidRoundedButton* addButton() const { return addButton_; }
    SolidRoundedButton* deleteButton() const { return deleteButton_; }

private:
    friend void registerCompendoNibs();
    QPointer<SolidRoundedButton> addButton_;
    QPointer<SolidRoundedButton> deleteButton_;
};

} // namespace velora
