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
// Without the picture, room for the lines that say what the close ends.
constexpr QSize toldSize(420, 260);

// A titled window whose close, the window manager's included, is the controller's cancel.
// Return gives the default answer; the other keys go to the controller as they would from its
// view.
class KeepDialog final : public kit::Window, private kit::WindowDelegate {
public:
    KeepDialog(kit::ViewController& controller, QWidget* overlay, QSize size)
        : kit::Window(QRect(QPoint(0, 0), size), StyleMask(Titled | Closable)), controller_(controller)
    {
        // A window of its own that goes with the overlay, blocking the window under it.
        setParent(overlay, windowFlags());
        // Fixed: the window manager offers it no maximise.
        setFixedSize(size);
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
    const bool asksToKeep = viewModel_->asksToKeep();
    auto* dialog = new KeepDialog(*this, view(), asksToKeep ? dialogSize : toldSize);
    dialog->setObjectName(QStringLiteral("keepDialog"));
    dialog->setWindowTitle(QStringLiteral("Velora"));
    dialog->setBackgroundColor(dialog->palette().color(QPalette::Window));
    auto* root = new QWidget;
    root->setFixedSize(dialog->size());
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(16);
    if (asksToKeep) {
        auto* desktopImageView = new QLabel(root);
        desktopImageView->setObjectName(QStringLiteral("desktopImageView"));
        desktopImageView->setAlignment(Qt::AlignCenter);
        desktopImageView->setPixmap(kit::imageNamed(QStringLiteral("KeepDesktop")).pixmap(QSize(240, 150)));
        column->addWidget(desktopImageView, 1);
    }
    auto* question = new QLabel(kit::localized(asksToKeep ? QStringLiteral("Keep Velora running in the tray?")
                                                          : QStringLiteral("Closing this window quits Velora")),
                                root);
    question->setObjectName(QStringLiteral("questionLabel"));
    question->setTextFormat(Qt::PlainText);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    QFont font = question->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    question->setFont(font);
    column->addWidget(question);
    // A question the program asks before it goes on: an alert, read by what it asks.
    kit::setAccessibilityRole(*dialog, QAccessible::AlertMessage);
    kit::setAccessibilityLabel(*dialog, question->text());
    if (!asksToKeep) {
        auto* detail = new QLabel(kit::localized(QStringLiteral(
                                      "No tray on this desktop shows Velora, so it cannot keep running without its "
                                      "window. Quitting stops the Roll: the desktop picture stays as it is until "
                                      "Velora starts again.")),
                                  root);
        detail->setObjectName(QStringLiteral("detailLabel"));
        detail->setTextFormat(Qt::PlainText);
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        column->addWidget(detail, 1);
    }
    struct Answer {
        QString name;
        QString title;
        rx::AnyObserver<rx::Unit> input;
    };
    // The default answer last: keeping running, or the quit the close asked for.
    const Answer other = asksToKeep ? Answer{QStringLiteral("declineButton"), QStringLiteral("Quit Velora"), viewModel_->decline()}
                                    : Answer{QStringLiteral("cancelButton"), QStringLiteral("Cancel"), viewModel_->cancel()};
    const Answer expected = asksToKeep ? Answer{QStringLiteral("acceptButton"), QStringLiteral("Keep Running"), viewModel_->accept()}
                                       : Answer{QStringLiteral("quitButton"), QStringLiteral("Quit Velora"), viewModel_->quit()};
    const auto button = [this, root](const Answer& answer) {
        auto* made = new kit::Button(kit::Button::Type::Momentary, kit::localized(answer.title), root);
        made->setObjectName(answer.name);
        QObject::connect(made, &QAbstractButton::clicked, this, [input = answer.input] { input.onNext({}); });
        return made;
    };
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(button(other));
    auto* defaultButton = button(expected);
    buttons->addWidget(defaultButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    defaultButton->setDefault(true);
    dialog->setContentView(root);
    dialog->defaultButton = defaultButton;
    dialog_ = dialog;
    defaultButton_ = defaultButton;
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
    dialog_->makeFirstResponder(defaultButton_);
    dialog_->setAttribute(Qt::WA_KeyboardFocusChange);
}

void AskToKeepMenuAppViewController::viewDidDisappear()
{
    kit::ViewController::viewDidDisappear();
    if (dialog_)
        dialog_->orderOut();
}

} // namespace velora
