/*
 * Declares the intro page's controller, which shares ownership of its view model and keeps
 * non-owning pointers to the widgets made when its view is loaded.
 */
#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

namespace velora {

class FlatButton;
class LibraryIntroViewModel;
namespace kit {
class TextField;
}

// What Favorites does, and sign-in and create-account buttons while no account is signed in.
class LibraryIntroViewController : public kit::ViewController {
    Q_OBJECT
public:
    // The view model must not be null, since viewDidLoad() uses it without a check.
    explicit LibraryIntroViewController(std::shared_ptr<LibraryIntroViewModel> viewModel);
    ~LibraryIntroViewController() override;

    QWidget* authorizationView() const;
    kit::TextField* descriptionTextField() const;
    FlatButton* signInButton() const;
    FlatButton* createAccountButton() const;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // These four pointers are null until loadView() has run and again once the widgets are
    // destroyed.
    QPointer<QWidget> authorizationView_;
    QPointer<kit::TextField> descriptionTextField_;
    QPointer<FlatButton> signInButton_;
    QPointer<FlatButton> createAccountButton_;
    std::shared_ptr<LibraryIntroViewModel> viewModel_;
    // Declared last, so the subscriptions end before the view model is released.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
