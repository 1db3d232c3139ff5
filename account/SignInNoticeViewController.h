#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace velora {

class FlatButton;
class SignInNoticeViewModel;

// A banner laid over a window's pages: the sign-in may last only until Velora quits, and why the
// keyring did not keep it; or that the keyring kept it late after all; or why the program is
// signed out. OK puts it away, from the keyboard too (Tab reaches it), and so does Escape while
// it shows; the keyboard then goes back where it was before it came to the notice.
class SignInNoticeViewController final : public kit::ViewController {
    Q_OBJECT
public:
    explicit SignInNoticeViewController(std::shared_ptr<SignInNoticeViewModel> viewModel);
    ~SignInNoticeViewController() override;

    // Puts a shown notice away; false when none shows.
    bool cancelOperation() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<SignInNoticeViewModel> viewModel_;
    QPointer<FlatButton> dismissButton_;
    QPointer<QLabel> title_;
    QPointer<QLabel> text_;
    // Where the keyboard was before it came into the notice.
    QPointer<QWidget> keyboardBefore_;
    rx::DisposeBag bag_;
};

} // namespace velora
