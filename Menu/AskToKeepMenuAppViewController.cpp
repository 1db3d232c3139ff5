#include "AskToKeepMenuAppViewController.h"

#include "Menu/AskToKeepMenuAppViewModel.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

AskToKeepMenuAppViewController::AskToKeepMenuAppViewController(std::shared_ptr<AskToKeepMenuAppViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

AskToKeepMenuAppViewController::~AskToKeepMenuAppViewController()
{
    bag_ = rx::DisposeBag();
}

void AskToKeepMenuAppViewController::loadView()
{
    auto* root = new QWidget();
    root->setFocusPolicy(Qt::StrongFocus);
    root->setFixedSize(420, 300);
    setView(root);
}

void AskToKeepMenuAppViewController::viewDidLoad()
{
    QWidget* root = view();
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(16);
    auto* desktopImageView = new QLabel(root);
    desktopImageView->setObjectName(QStringLiteral("desktopImageView"));
    desktopImageView->setAlignment(Qt::AlignCenter);
    desktopImageView->setPixmap(kit::imageNamed(QStringLiteral("KeepDesktop")).pixmap(QSize(240, 150)));
    column->addWidget(desktopImageView, 1);
    auto* question = new QLabel(kit::localized(QStringLiteral("Keep Velora running in the tray?")), root);
    question->setObjectName(QStringLiteral("questionLabel"));
    question->setTextFormat(Qt::PlainText);
    question->setAlignment(Qt::AlignCenter);
    QFont font = question->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    question->setFont(font);
    column->addWidget(question);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* decline = new kit::Button(kit::Button::Type::Momentary, kit::localized(QStringLiteral("Quit Velora")), root);
    decline->setObjectName(QStringLiteral("declineButton"));
    auto* accept = new kit::Button(kit::Button::Type::Momentary, kit::localized(QStringLiteral("Keep Running")), root);
    accept->setObjectName(QStringLiteral("acceptButton"));
    buttons->addStretch(1);
    buttons->addWidget(decline);
    buttons->addWidget(accept);
    buttons->addStretch(1);
    column->addLayout(buttons);

    QObject::connect(accept, &QAbstractButton::clicked, this, [input = viewModel_->accept()] { input.onNext({}); });
    QObject::connect(decline, &QAbstractButton::clicked, this, [input = viewModel_->decline()] { input.onNext({}); });
}

void AskToKeepMenuAppViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    view()->setFocus(Qt::OtherFocusReason);
}

} // namespace velora
