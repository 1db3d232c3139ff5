/*
 * Lays out the top row of a collection view: a title, the remaining and total times, then the
 * action, next and settings buttons. A model sets the title through setup(), while the playing
 * state switches the action button between play and pause and shows or hides the remaining time.
 * The times sit side by side, or one above the other when the header is too narrow. The settings
 * button's frame is sent out whenever its container moves or a window resize is notified, so that
 * whatever is placed by it can follow. Bindings of one use live in a bag of their own, apart from
 * those that last as long as the header.
 */
#include "RollCollectionViewHeader.h"

#include "UI/FlatButton.h"
#include "foundation/NotificationCenter.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/Notifications.h"
#include "rx/Rx.h"
#include "screens/roll/RollButtonColors.h"
#include "screens/roll/RollTexts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <initializer_list>

namespace velora {

namespace {

// Plain text is forced so that a title with angle brackets is shown as it is and not read as
// markup.
QLabel* label(QWidget* parent, const QString& name, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

FlatButton* button(QWidget* parent, const QString& name, const QSize& size)
{
    auto* button = new FlatButton(parent);
    button->setObjectName(name);
    button->setFixedSize(size);
    // Half the height rounds the ends fully: a 36 by 36 button becomes a circle and a 72 by 36 one
    // a pill with a radius of 18.
    button->setCornerRadius(size.height() / 2.0);
    return button;
}

// The widest a label grows for these durations (the largest number of each unit), as its layout
// sizes it; the label is left empty.
int widest(QLabel& label, std::initializer_list<double> seconds, QString (*text)(double))
{
    // Measuring uses the label's present font, so the font has to be set before this is called.
    int width = 0;
    for (double value : seconds) {
        label.setText(text(value));
        width = std::max(width, label.sizeHint().width());
    }
    label.clear();
    return width;
}

} // namespace

RollCollectionViewHeader::RollCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RollCollectionViewHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    titleLabel_ = label(this, QStringLiteral("titleLabel"), kit::systemFont(30, kit::FontWeight::Bold));
    row->addWidget(titleLabel_);

    // The two times share a block as wide as their widest usual texts, so the buttons after it
    // stay where they are while the texts change (an open settings panel hangs from one of them).
    auto* times = new QWidget(this);
    times->setObjectName(QStringLiteral("timesContainer"));
    // With a Maximum height policy the block grows no taller than its texts.
    times->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    times_ = times;
    auto* timesRow = new QBoxLayout(QBoxLayout::LeftToRight, times);
    timesRow_ = timesRow;
    timesRow->setContentsMargins(0, 0, 0, 0);
    timesRow->setSpacing(row->spacing());
    // The label has a container of its own, which setupBindings() hides and shows as a whole.
    remainingTimeContainer_ = new QWidget(times);
    remainingTimeContainer_->setObjectName(QStringLiteral("remainingTimeContainer"));
    auto* remaining = new QHBoxLayout(remainingTimeContainer_);
    remaining->setContentsMargins(0, 0, 0, 0);
    remainingTimeLabel_ = label(remainingTimeContainer_, QStringLiteral("remainingTimeLabel"), kit::systemFont(15, kit::FontWeight::Semibold));
    remaining->addWidget(remainingTimeLabel_);
    timesRow->addWidget(remainingTimeContainer_);
    totalTimeLabel_ = label(times, QStringLiteral("totalTimeLabel"), kit::systemFont(15));
    timesRow->addWidget(totalTimeLabel_);
    // Takes up the spare width, so the texts keep to the left of the block when they are shorter
    // than the widest ones.
    timesRow->addStretch(1);
    // The samples sit at the upper end of each unit: 59 seconds, 59 minutes 59 seconds, one second
    // short of a day, and seven days. The total goes up to 999 days instead.
    const int widestRemaining = widest(*remainingTimeLabel_, {59, 3599, 86399, 604800}, &rollRemainingTimeText);
    const int widestTotal = widest(*totalTimeLabel_, {59, 3599, 86399, 999 * 86400.0}, &rollTotalTimeText);
    // With widest texts of 90 and 110 and a spacing of 16, the block needs 216 in a row and 110
    // when stacked.
    timesInRow_ = widestRemaining + timesRow->spacing() + widestTotal;
    timesStacked_ = std::max(widestRemaining, widestTotal);
    times->setMinimumWidth(timesInRow_);
    row->addWidget(times);
    row->addSpacing(24);

    actionButton_ = button(this, QStringLiteral("actionButton"), QSize(36, 36));
    actionButton_->setImage(kit::imageNamed(QStringLiteral("Play")));
    actionButton_->setAccessibleName(kit::localized(QStringLiteral("Play")));
    row->addWidget(actionButton_);
    nextButton_ = button(this, QStringLiteral("nextButton"), QSize(72, 36));
    nextButton_->setTitle(kit::localized(QStringLiteral("Next")));
    row->addWidget(nextButton_);
    settingsButtonContainer_ = new QWidget(this);
    settingsButtonContainer_->setObjectName(QStringLiteral("settingsButtonContainer"));
    settingsButtonContainer_->setFixedSize(36, 36);
    settingsButton_ = button(settingsButtonContainer_, QStringLiteral("settingsButton"), QSize(36, 36));
    settingsButton_->setImage(kit::imageNamed(QStringLiteral("RollSettings")));
    settingsButton_->setAccessibleName(kit::localized(QStringLiteral("Roll Settings")));
    // The filter watches the container because the button keeps its place inside it; only the
    // container's moves tell where the button is in the header.
    settingsButtonContainer_->installEventFilter(this);
    row->addWidget(settingsButtonContainer_);
    row->addStretch(1);

    for (QLabel* text : {remainingTimeLabel_, totalTimeLabel_}) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, rollColors::text);
        text->setPalette(palette);
    }
    // Runs only now because setup() touches the title and the buttons and ends by measuring the
    // finished layout. The bindings follow, as they need the widgets they change.
    setup();
    setupBindings();
}

RollCollectionViewHeader::~RollCollectionViewHeader() = default;

rx::Binder<ComponentModel> RollCollectionViewHeader::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](RollCollectionViewHeader& view, const ComponentModel& model) {
        view.model_ = model;
        view.setup();
    });
}

rx::Binder<bool> RollCollectionViewHeader::settingsButtonAppearance()
{
    return rx::Binder<bool>(settingsButton_, [](FlatButton& button, bool flat) { setAppearance(button, flat); });
}

// The frame is in the header's own coordinates, as the container is its direct child; without a
// container it is an empty rectangle.
QRectF RollCollectionViewHeader::settingsButtonFrame() const
{
    return settingsButtonContainer_ ? QRectF(settingsButtonContainer_->geometry()) : QRectF();
}

rx::DisposeBag& RollCollectionViewHeader::renewUseBag()
{
    // Ends the bindings of the previous use before the caller adds new ones to the bag it gets
    // back.
    useBag_ = rx::DisposeBag();
    return useBag_;
}

bool RollCollectionViewHeader::eventFilter(QObject* watched, QEvent* event)
{
    // A move is only observed: the event still goes on to the base class, and its result is
    // returned.
    if (watched == settingsButtonContainer_ && event->type() == QEvent::Move)
        resizedSubject_.onNext(settingsButtonFrame());
    return QWidget::eventFilter(watched, event);
}

void RollCollectionViewHeader::prepareForReuse()
{
    // Only the bindings of the current use end here. The playing state and window bindings are in
    // the other bag and stay through reuse.
    useBag_ = rx::DisposeBag();
    model_.reset();
    setup();
}

void RollCollectionViewHeader::resizeEvent(QResizeEvent* event)
{
    // The base handles the new size first; then the direction of the times is chosen for that
    // width.
    QWidget::resizeEvent(event);
    stackTimesWhenNarrow();
}

void RollCollectionViewHeader::stackTimesWhenNarrow()
{
    // In a narrow window the two times go one above the other, rather than be cut.
    const bool stacked = timesRow_->direction() == QBoxLayout::TopToBottom;
    // The layout's minimum reflects the present direction, so while stacked the width saved is
    // added back. With a stacked minimum of 400, 216 in a row and 110 stacked, the row needs 506.
    // Both directions compare with the same figure, so the times do not flip back and forth at one
    // width.
    const int inRow = layout()->minimumSize().width() + (stacked ? timesInRow_ - timesStacked_ : 0);
    // A width exactly equal to the need still fits the row.
    const bool stack = width() < inRow;
    // Leaves the layout untouched when the direction is already right, so that most calls cause no
    // new layout pass.
    if (stack == stacked)
        return;
    timesRow_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacked texts sit directly on each other; in a row they take the header's own spacing again.
    timesRow_->setSpacing(stack ? 0 : layout()->spacing());
    // The minimum must change with the direction, as the calculation above counts on the block
    // being one of these two widths.
    times_->setMinimumWidth(stack ? timesStacked_ : timesInRow_);
}

void RollCollectionViewHeader::setup()
{
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, rollColors::text);
    titleLabel_->setPalette(palette);
    // Without a model, as at first and after reuse, the title is empty.
    titleLabel_->setText(model_ ? model_->title() : QString());
    nextButton_->setBackgroundColor(Qt::transparent);
    nextButton_->setHighlightedBackgroundColor(rollColors::accent);
    nextButton_->setTitleColor(rollColors::text);
    nextButton_->setHighlightedTitleColor(Qt::white);
    setRestingColors(*actionButton_);
    setRestingColors(*settingsButton_);
    // A longer or shorter title changes the width the row needs even if the header keeps its size,
    // so the direction is checked here as well.
    stackTimesWhenNarrow();
}

void RollCollectionViewHeader::setupBindings()
{
    // The state comes from the player's queue: the image is made where the binder lands, on the
    // main thread, never on the queue (which may still report while the program ends).
    isQueuePlayingOut()
        .subscribe(rx::Binder<bool>(actionButton_, [](FlatButton& button, bool playing) {
            button.setImage(kit::imageNamed(playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
            button.setAccessibleName(kit::localized(playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
        }))
        .disposed(disposeBag_);
    // The remaining time shows only while the queue plays. The block keeps its minimum width when
    // the container is hidden, so the buttons after it stay in place.
    isQueuePlayingOut()
        .map([](bool playing) { return !playing; })
        .subscribe(rx::Binder<bool>(remainingTimeContainer_.data(), [](QWidget& view, bool hidden) { view.setHidden(hidden); }))
        .disposed(disposeBag_);
    // Covers a window resize that leaves the container where it was in the header, for which no
    // move event comes. The guarded pointer turns the call into nothing once the header is gone.
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::windowDidResize)
        .subscribe([self = QPointer<RollCollectionViewHeader>(this)](const Notification&) {
            if (self)
                self->resizedSubject_.onNext(self->settingsButtonFrame());
        })
        .disposed(disposeBag_);
}

} // namespace velora
