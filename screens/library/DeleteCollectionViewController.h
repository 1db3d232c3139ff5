/*
 * Declares the confirmation screen for deleting a collection, which shares its view model with
 * whoever built it and exposes its widgets through plain accessors.
 */
#pragma once

#include "kit/ViewController.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

namespace velora {

class ColoredView;
class ComponentImageView;
class ComponentModel;
class DeleteCollectionViewModel;
class SolidRoundedButton;
namespace kit {
class TextField;
}

// Asks whether to delete a collection: its picture, a question, Delete and Cancel.
class DeleteCollectionViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit DeleteCollectionViewController(std::shared_ptr<DeleteCollectionViewModel> viewModel);
    ~DeleteCollectionViewController() override;

    kit::TextField* textField() const;
    ComponentImageView* imageView() const;
    ColoredView* highlightView() const;
    SolidRoundedButton* deleteButton() const;
    SolidRoundedButton* cancelButton() const;
    // The picture shown; needs the view loaded.
    rx::AnyObserver<ComponentModel> componentModel();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // The QPointer members do not own their widgets. Each starts null and turns null again when
    // its widget is destroyed, so an accessor can return null.
    QPointer<kit::TextField> textField_;
    QPointer<ComponentImageView> imageView_;
    QPointer<ColoredView> highlightView_;
    QPointer<SolidRoundedButton> deleteButton_;
    QPointer<SolidRoundedButton> cancelButton_;
    // Shared ownership keeps the model alive at least as long as this screen.
    std::shared_ptr<DeleteCollectionViewModel> viewModel_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
