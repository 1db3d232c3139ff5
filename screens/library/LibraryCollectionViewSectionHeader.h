#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/ReactiveSupplementaryView.h"

#include <QPointer>

namespace velora {

namespace kit {
class TextField;
}

// The title of one section of a favourite collection, in the collection's colour.
class LibraryCollectionViewSectionHeader : public ReactiveSupplementaryView<ComponentModel> {
    Q_OBJECT
public:
    explicit LibraryCollectionViewSectionHeader(QWidget* parent = nullptr);

    kit::TextField* textField() const;
    // Keeps the model as the value and shows its title in its colour.
    void show(const ComponentModel& model);

private:
    QPointer<kit::TextField> textField_;
};

} // namespace velora
