/*
 * Builds the intro page in code and ties it to its view model. loadView() makes a white root with
 * a description above a row of two account buttons, centred between two stretches. viewDidLoad()
 * then connects the row's visibility and the button taps, so it needs the widgets loadView() has
 * made. The subscriptions live in disposeBag_, while the widgets belong to the root's tree.
 */
#include "LibraryIntroViewController.h"

#include "LibraryIntroViewModel.h"
#include "UI/FlatButton.h"
#include "kit/Localized.h"
#include "kit/RichText.h"
#include "kit/TextField.h"
#include "rx/qt/Binder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velora {

namespace {

// Used both as the label's fixed width and to measure its height; the two have to agree, or the
// wrapped text gets the wrong height.
constexpr int descriptionWidth = 460;

} // namespace

LibraryIntroViewController::LibraryIntroViewController(std::shared_ptr<LibraryIntroViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

LibraryIntroViewController::~LibraryIntroViewController() = default;

void LibraryIntroViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("introView"));
    // A plain child widget paints no background of its own; with this flag it is filled with the
    // Window colour set below, so the page hides what it is laid over.
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);

    descriptionTextField_ = kit::TextField::label(
        kit::localized(QStringLiteral("Collections you add to Favorites are kept here.")), root);
    descriptionTextField_->setObjectName(QStringLiteral("descriptionTextField"));
    descriptionTextField_->setWraps(true);
    descriptionTextField_->setFixedWidth(descriptionWidth);

    // Both buttons sit in this one widget, so hiding it removes them together and leaves the
    // description in place.
    authorizationView_ = new QWidget(root);
    authorizationView_->setObjectName(QStringLiteral("authorizationView"));
    // Parents each button to authorizationView_, which therefore has to exist before the first
    // call. The title is the key looked up for the localized text.
    const auto makeButton = [this](const char* name, const char* title) {
        auto* button = new FlatButton(authorizationView_);
        button->setObjectName(QString::fromLatin1(name));
        button->setTitle(kit::localized(QString::fromLatin1(title)));
        button->setCornerRadius(6);
        button->setBackgroundColor(QColor(0, 118, 255));
        button->setTitleColor(Qt::white);
        button->setMinimumSize(150, 34);
        return button;
    };
    signInButton_ = makeButton("signInButton", "Sign In");
    createAccountButton_ = makeButton("createAccountButton", "Create Account");
    auto* buttons = new QHBoxLayout(authorizationView_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addWidget(signInButton_);
    buttons->addWidget(createAccountButton_);

    auto* layout = new QVBoxLayout(root);
    layout->addStretch();
    layout->addWidget(descriptionTextField_, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(authorizationView_, 0, Qt::AlignHCenter);
    layout->addStretch();
    setView(root);
}

void LibraryIntroViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // A stored account token gives true and hides the button row; a sign-out brings it back.
    viewModel_->isElementsHidden()
        .subscribe(rx::Binder<bool>(authorizationView_.data(), [](QWidget& view, bool hidden) { view.setHidden(hidden); }))
        .disposed(disposeBag_);
    signInButton_->tap().subscribe(viewModel_->signInObserver()).disposed(disposeBag_);
    createAccountButton_->tap().subscribe(viewModel_->signUpObserver()).disposed(disposeBag_);
    // A missing or unreadable text leaves the default one.
    if (const auto text = kit::richTextResource(QStringLiteral("LibraryIntro")))
        descriptionTextField_->setAttributedStringValue(*text);
    // Measured last, once the final text is in: a height taken from the default text would not
    // suit a replacement of another length.
    descriptionTextField_->setFixedHeight(descriptionTextField_->heightForWidth(descriptionWidth));
}

QWidget* LibraryIntroViewController::authorizationView() const
{
    return authorizationView_;
}

kit::TextField* LibraryIntroViewController::descriptionTextField() const
{
    return descriptionTextField_;
}

FlatButton* LibraryIntroViewController::signInButton() const
{
    return signInButton_;
}

FlatButton* LibraryIntroViewController::createAccountButton() const
{
    return createAccountButton_;
}

} // namespace velora
