#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/ReactiveSupplementaryView.h"

#include <QPointer>

namespace velora {

namespace kit {
class TextField;
}
class ColoredView;

// The title of one section of a favourite collection, in the collection's colour, on a plate of
// the picture's main colour: where the section starts on the picture behind it varies.
class LibraryCollectionViewSectionHeader : public ReactiveSupplementaryView<ComponentModel> {
    Q_OBJECT
public:
    explicit LibraryCollectionViewSectionHeader(QWidget* parent = nullptr);

    kit::TextField* textField() const;
    ColoredView* plate() const;
    // Keeps the model as the value and shows its title in its colour.
    void show(const ComponentModel& model);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The plate's side margins give way before its title is cut.
    void fitTitle();

    QPointer<ColoredView> plate_;
    QPointer<kit::TextField> textField_;
};

} // namespace velora
