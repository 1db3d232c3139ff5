/*
 * Builds the tutorial page from widgets and passes the user's choices to the view model.
 * loadView() makes the bare root, viewDidLoad() fills it, and viewDidAppear() gives it the focus.
 * What the model offers is read once while the page is filled, so the startup box and the sign-up
 * line do not follow later changes. The sign-up link calls the model directly, while Start sends a
 * message through actions() in the form a web page would use.
 */
#include "TutorialViewController.h"

#include "account/TutorialWebViewModel.h"
#include "kit/Button.h"
#include "kit/Localized.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {

// The parent owns the label. Callers set the text format themselves, and may replace the centred
// alignment.
QLabel* label(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(objectName);
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignCenter);
    return result;
}

} // namespace

TutorialViewController::TutorialViewController(std::shared_ptr<TutorialWebViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

TutorialViewController::~TutorialViewController() = default;

void TutorialViewController::loadView()
{
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("tutorialView"));
    root->setFocusPolicy(Qt::StrongFocus);
    // Without this a plain child widget would let its parent's background show through.
    root->setAutoFillBackground(true);
    setView(root);
}

void TutorialViewController::viewDidLoad()
{
    QWidget* root = view();
    auto* outer = new QVBoxLayout(root);
    // The spare height is shared 1 to 2 between the two stretches, so the column sits above the
    // middle: of 300 spare pixels, 100 go above it and 200 below.
    outer->addStretch(1);
    auto* column = new QVBoxLayout();
    column->setSpacing(14);
    column->setContentsMargins(24, 0, 24, 0);
    outer->addLayout(column);
    outer->addStretch(2);
    outer->setAlignment(column, Qt::AlignHCenter);

    auto* title = label(QStringLiteral("titleLabel"), kit::localized(QStringLiteral("Welcome to Velora")), root);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    // Scales the user's own font size instead of fixing one: 10 points become 18.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* lead = label(QStringLiteral("leadLabel"),
                       kit::localized(QStringLiteral("Fresh wallpapers for every screen. Pick pictures from the collections, "
                                                     "add them to your Roll, and Velora takes turns showing them on your desktop.")),
                       root);
    // A label guesses its format by default; plain text keeps a translation from being read as
    // markup.
    lead->setTextFormat(Qt::PlainText);
    lead->setMaximumWidth(520);
    column->addWidget(lead, 0, Qt::AlignHCenter);
    // The translations carry their own bold tags, so they go in unescaped. One arg() call with
    // three values fills the places in a single pass, so a percent sign and digit inside a
    // translation is not filled again.
    auto* steps = label(QStringLiteral("stepsLabel"),
                        QStringLiteral("<ol><li>%1</li><li>%2</li><li>%3</li></ol>")
                            .arg(kit::localized(QStringLiteral("<b>Explore</b> the collections and open any picture to see it large.")),
                                 kit::localized(QStringLiteral("<b>Add</b> what you like to the Roll, or set it on one screen right away.")),
                                 kit::localized(QStringLiteral("<b>Relax</b>: the Roll changes your desktop by itself."))),
                        root);
    steps->setTextFormat(Qt::RichText);
    steps->setAlignment(Qt::AlignLeft);
    steps->setMaximumWidth(440);
    column->addWidget(steps, 0, Qt::AlignHCenter);

    const TutorialWebViewModel::Facts& facts = viewModel_->facts();
    auto* startup = new kit::Button(kit::Button::Type::Checkbox, kit::localized(QStringLiteral("Start Velora when I log in")), root);
    startup->setObjectName(QStringLiteral("startupBox"));
    // Ticked even when hidden, so its state alone does not tell whether the user was given the
    // choice; the Start handler looks at showStartup for that.
    startup->setState(kit::Button::on);
    startup->setVisible(facts.showStartup);
    column->addWidget(startup, 0, Qt::AlignHCenter);

    // The link's target is only a word that makes the label emit linkActivated; nothing is opened
    // by the label itself.
    auto* signUp = label(QStringLiteral("signUpLabel"),
                         kit::localized(QStringLiteral("Keep your favourites wherever you use Velora: "
                                                       "<a href=\"signup\">create a free account</a>.")),
                         root);
    signUp->setTextFormat(Qt::RichText);
    signUp->setVisible(viewModel_->offersSignUp());
    column->addWidget(signUp);

    auto* start = new kit::Button(kit::Button::Type::Momentary, kit::localized(QStringLiteral("Start")), root);
    start->setObjectName(QStringLiteral("startButton"));
    column->addWidget(start, 0, Qt::AlignHCenter);

    // The handlers hold the model weakly, so the widgets do not prolong its life. Locking keeps it
    // alive for the length of the call.
    const std::weak_ptr<TutorialWebViewModel> model = viewModel_;
    connect(signUp, &QLabel::linkActivated, this, [model](const QString&) {
        if (const auto self = model.lock())
            self->signUp();
    });
    connect(start, &QAbstractButton::clicked, this, [model, startup, showStartup = facts.showStartup] {
        const auto self = model.lock();
        if (!self)
            return;
        // With the box offered and ticked the body is type "windowClose" and payload true. With no
        // box the payload is left out, which the model takes as no choice and leaves the login
        // item alone. The comparison gives a real bool, the only payload type the model accepts
        // here.
        QVariantMap body{{QStringLiteral("type"), QStringLiteral("windowClose")}};
        if (showStartup)
            body.insert(QStringLiteral("payload"), startup->state() == kit::Button::on);
        self->actions().onNext(WebViewAction::receive({{QStringLiteral("body"), body}}));
    });
}

// The focus goes to the root and not to a button, so a Space pressed as the page appears does not
// press Start.
void TutorialViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    view()->setFocus(Qt::OtherFocusReason);
}

} // namespace velora
