/*
 * Shows the view model's title and message in a toast. loadView() builds the widgets,
 * viewDidLoad() subscribes to both streams, and every change of text or layout ends in place(),
 * which sizes the toast, positions it and cuts the view's mask to it. The message alone decides
 * whether the toast shows; a title without a message stays unseen.
 */
#include "RollPopupViewController.h"

#include "UI/ColoredView.h"
#include "kit/Font.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kHeaderClearance = 84;
constexpr int kBottomMargin = 40;
constexpr int kMinimumWidth = 220;

QLabel* plainLabel(QWidget* parent, const QString& name, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Titles come from the catalogue: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}
} // namespace

RollPopupViewController::RollPopupViewController(std::shared_ptr<RollPopupViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

RollPopupViewController::~RollPopupViewController() = default;

void RollPopupViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("rollPopup"));
    toast_ = new ColoredView(view);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->setBackgroundColor(QColor(0x29, 0x2e, 0x33, 230));
    toast_->setCornerRadius(10);
    auto* layout = new QVBoxLayout(toast_);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(2);
    title_ = plainLabel(toast_, QStringLiteral("popupTitle"), kit::systemFont(14, kit::FontWeight::Semibold));
    text_ = plainLabel(toast_, QStringLiteral("popupText"), kit::systemFont(13));
    layout->addWidget(title_);
    layout->addWidget(text_);
    toast_->hide();
    setView(view);
}

void RollPopupViewController::viewDidLoad()
{
    viewModel_->title()
        .drive([this](const std::optional<QString>& title) {
            title_->setText(title.value_or(QString()));
            // A hidden label takes no room in the layout, so a message without a title gets a
            // toast of one line.
            title_->setHidden(!title || title->isEmpty());
            place();
        })
        .disposed(bag_);
    viewModel_->message().drive([this](const std::optional<QString>& message) { show(message); }).disposed(bag_);
}

void RollPopupViewController::viewDidLayout()
{
    place();
}

void RollPopupViewController::show(const std::optional<QString>& message)
{
    text_->setText(message.value_or(QString()));
    toast_->setVisible(message.has_value());
    // Raised for each message, so that sibling widgets put on top since the last one do not cover
    // the toast.
    if (message)
        view()->raise();
    // Comes after the change of visibility, because the mask depends on it.
    place();
}

void RollPopupViewController::place()
{
    QWidget* screen = view();
    toast_->adjustSize();
    // A toast that needs only 150 is widened to 220; in a view 800 wide it then starts at x = 290.
    const QSize size(std::max(kMinimumWidth, toast_->sizeHint().width()), toast_->sizeHint().height());
    const int x = (screen->width() - size.width()) / 2;
    // In a preview 600 high, a toast 50 high starts at 600 - 40 - 50 = 510; under a collection's
    // header the top is fixed, whatever the height.
    const int y = viewModel_->location() == RollPopupViewModel::Location::collection
                      ? kHeaderClearance
                      : screen->height() - kBottomMargin - size.height();
    toast_->setGeometry(QRect(QPoint(x, y), size));
    // Only the toast takes the mouse; an empty mask would mean no mask at all, so a hidden
    // toast leaves a region outside the view.
    screen->setMask(toast_->isVisibleTo(screen) ? QRegion(toast_->geometry()) : QRegion(-2, -2, 1, 1));
}

} // namespace velora
