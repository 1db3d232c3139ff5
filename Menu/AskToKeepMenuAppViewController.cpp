#include "AskToKeepMenuAppViewController.h"

#include "Menu/AskToKeepMenuAppViewModel.h"
#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/Window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr QSize dialogSize(420, 300);

// A titled window whose close, the window manager's included, is the controller's cancel.
// Return gives the default answer; the other keys go to the controller as they would from its
// view.
class KeepDialog final : public kit::Window, private kit::WindowDelegate {
public:
    KeepDialog(kit::ViewController& controller, QWidget* overlay)
        : kit::Window(QRect(QPoint(0, 0), dialogSize), StyleMask(Titled | Closable)), controller_(controller)
    {
        // A window of its own that goes with the overlay, blocking the window under it.
        setParent(overlay, windowFlags());
        // Fixed: the window manager offers it no maximise.
        setFixedSize(dialogSize);
        setWindowModality(Qt::WindowModal);
        setDelegate(this);
    }

    QPointer<QAbstractButton> defaultButton;

protected:
    bool keyDown(const kit::KeyEvent& event) override { return controller_.keyDown(event); }
    bool cancelOperation() override { return controller_.cancelOperation(); }
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && defaultButton) {
            event->accept();
            defaultButton->click();
            return;
        }
        kit::Window::keyPressEvent(event);
    }

private:
    // The cancel takes the dialog away with the question's page.
    bool windowShouldClose(kit::Window&) override
    {
        controller_.cancelOperation();
        return false;
    }

    kit::ViewController& controller_;
};

} // namespace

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
    // The overlay: it takes the clicks off the page below while the question is up.
    setView(new QWidget());
}

void AskToKeepMenuAppViewController::viewDidLoad()
{
    auto* dialog = new KeepDialog(*this, view());
    dialog->setObjectName(QStringLiteral("keepDialog"));
    dialog->setWindowTitle(QStringLiteral("Velora"));
    dialog->setBackgroundColor(dialog->palette().color(QPalette::Window));
    auto* root = new QWidget;
    root->setFixedSize(dialogSize);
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
    // A question the program asks before it goes on: an alert, read by what it asks.
    kit::setAccessibilityRole(*dialog, QAccessible::AlertMessage);
    kit::setAccessibilityLabel(*dialog, question->text());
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
    accept->setDefault(true);
    dialog->setContentView(root);
    dialog->defaultButton = accept;
    dialog_ = dialog;
    acceptButton_ = accept;

    QObject::connect(accept, &QAbstractButton::clicked, this, [input = viewModel_->accept()] { input.onNext({}); });
    QObject::connect(decline, &QAbstractButton::clicked, this, [input = viewModel_->decline()] { input.onNext({}); });
}

bool AskToKeepMenuAppViewController::cancelOperation()
{
    viewModel_->cancel().onNext({});
    return true;
}

void AskToKeepMenuAppViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    if (!dialog_)
        return;
    dialog_->center(qobject_cast<kit::Window*>(view()->window()));
    dialog_->makeKeyAndOrderFront();
    // Key presses reach the dialog, starting at its default answer, and the focus shows
    // from the start: the question is answered by keyboard as often as by mouse.
    dialog_->makeFirstResponder(acceptButton_);
    dialog_->setAttribute(Qt::WA_KeyboardFocusChange);
}

void AskToKeepMenuAppViewController::viewDidDisappear()
{
    kit::ViewController::viewDidDisappear();
    if (dialog_)
        dialog_->orderOut();
}

} // namespace velora
