/*
 * Asks the user to confirm a deletion, with a picture, a question and two buttons wired to the
 * view model. A tap on Delete enters the deleted pipe, and what comes out of that pipe enters the
 * closed pipe; Cancel enters the closed pipe directly. The widgets are made in loadView, so the
 * accessors are of use only after it has run, and viewDidLoad connects them.
 */
#include "DeleteCollectionViewController.h"

#include "Compendo/ComponentImageView.h"
#include "DeleteCollectionViewModel.h"
#include "UI/ColoredView.h"
#include "UI/SolidRoundedButton.h"
#include "kit/EdgePins.h"
#include "kit/Localized.h"
#include "kit/TextField.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velora {

DeleteCollectionViewController::DeleteCollectionViewController(std::shared_ptr<DeleteCollectionViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

DeleteCollectionViewController::~DeleteCollectionViewController() = default;

kit::TextField* DeleteCollectionViewController::textField() const
{
    return textField_;
}

ComponentImageView* DeleteCollectionViewController::imageView() const
{
    return imageView_;
}

ColoredView* DeleteCollectionViewController::highlightView() const
{
    return highlightView_;
}

SolidRoundedButton* DeleteCollectionViewController::deleteButton() const
{
    return deleteButton_;
}

SolidRoundedButton* DeleteCollectionViewController::cancelButton() const
{
    return cancelButton_;
}

// Reads through imageView_, so the view must be loaded before this is called.
rx::AnyObserver<ComponentModel> DeleteCollectionViewController::componentModel()
{
    return imageView_->componentModel();
}

void DeleteCollectionViewController::loadView()
{
    auto* root = new QWidget;
    // Created first because sibling widgets stack in order of creation: the background stays
    // behind the picture, text and buttons. It is pinned to the edges and kept out of the layout,
    // so it fills the margins too.
    highlightView_ = new ColoredView(root);
    highlightView_->setObjectName(QStringLiteral("highlightView"));
    highlightView_->setBackgroundColor(QColor(0xf4, 0xf5, 0xf7));
    kit::EdgePins::pin(*highlightView_);
    imageView_ = new ComponentImageView(root);
    imageView_->setObjectName(QStringLiteral("imageView"));
    // A fixed size keeps the dialog's layout still whatever picture arrives.
    imageView_->setFixedSize(210, 155);
    textField_ = kit::TextField::label(kit::localized(QStringLiteral("Delete this collection?")), root);
    textField_->setObjectName(QStringLiteral("textField"));
    deleteButton_ = new SolidRoundedButton(root);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setTitle(kit::localized(QStringLiteral("Delete")));
    deleteButton_->setColor(QColor(0xe0, 0x3e, 0x3e));
    cancelButton_ = new SolidRoundedButton(root);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setTitle(kit::localized(QStringLiteral("Cancel")));
    // Has no parent until addLayout below gives it to the outer layout, which then owns it.
    auto* buttons = new QHBoxLayout;
    // The stretch takes up the spare width and pushes both buttons to the trailing end.
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(deleteButton_);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(imageView_, 0, Qt::AlignHCenter);
    layout->addWidget(textField_, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    setView(root);
}

void DeleteCollectionViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // Each pipe is fetched once and kept, so that both ways of closing feed the same closed input.
    const auto deleted = viewModel_->pipeDeletedModel();
    const auto closed = viewModel_->pipeClosedModel();
    deleteButton_->tap().subscribe(deleted.in).disposed(disposeBag_);
    // Closing hangs on the deleted pipe's output and not on the tap, so the close request is not
    // sent before that pipe has answered.
    deleted.out.subscribe(closed.in).disposed(disposeBag_);
    cancelButton_->tap().subscribe(closed.in).disposed(disposeBag_);
}

} // namespace velora
