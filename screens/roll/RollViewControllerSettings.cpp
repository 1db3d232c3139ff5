/*
 * Builds the settings panel's controls and ties them both ways to the settings' view model. A
 * choice travels from a control into the view model's subject, and what that subject sends sets
 * the control again, so the panel shows the settings in force even when they change elsewhere.
 * Repeated values are dropped on the slider's and the checkbox's way back, which keeps the two
 * directions from chasing each other. The controls are made in loadView and must all be there
 * before setupBindings subscribes them.
 */
#include "RollViewControllerSettings.h"

#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/Font.h"
#include "kit/Localized.h"
#include "kit/Slider.h"
#include "kit/StackView.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"
#include "screens/roll/RollSettingsView.h"
#include "screens/roll/RollTexts.h"
#include "screens/roll/RollViewModelSettings.h"

#include <QLabel>
#include <algorithm>

namespace velora {

using namespace std::chrono_literals;

namespace {

// The title is translated here, so callers pass the plain key. The tag must be one that
// selectRotateMode knows, or the button does nothing.
kit::Button* radio(const QString& name, const QString& title, int tag)
{
    auto* button = new kit::Button(kit::Button::Type::Radio, kit::localized(title));
    button->setObjectName(name);
    button->setTag(tag);
    return button;
}

// The intervals a slider's values rest on; values between them name none.
rx::Observable<RotateInterval> restingIntervals(const rx::Observable<double>& values)
{
    return values.map(&rotateIntervalFromValue)
        .filter([](const std::optional<RotateInterval>& interval) { return interval.has_value(); })
        .map([](const std::optional<RotateInterval>& interval) { return *interval; });
}

} // namespace

// The view model is first used when the bindings are made and must not be null by then.
RollViewControllerSettings::RollViewControllerSettings(std::shared_ptr<RollViewModelSettings> viewModel)
    : viewModel_(std::move(viewModel))
{
}

RollViewControllerSettings::~RollViewControllerSettings() = default;

void RollViewControllerSettings::loadView()
{
    auto* view = new RollSettingsView;
    auto* stack = view->mainStackView();
    constexpr int sliderWidth = 260;
    auto* title = new QLabel(kit::localized(QStringLiteral("Change pictures every")));
    title->setFont(kit::systemFont(13, kit::FontWeight::Semibold));
    intervalLabel_ = new QLabel;
    intervalLabel_->setObjectName(QStringLiteral("intervalLabel"));
    intervalLabel_->setTextFormat(Qt::PlainText);
    intervalLabel_->setFont(kit::systemFont(13));
    // As wide as the longest name, so every name shows whole and none moves the row as it changes.
    int nameWidth = 0;
    // Measured with the label's own font, which therefore has to be set before this loop. An
    // interval that the menu does not list has an empty name and adds no width.
    for (const RotateInterval& interval : RotateInterval::allCases())
        nameWidth = std::max(nameWidth, intervalLabel_->fontMetrics().horizontalAdvance(rollIntervalName(interval)));
    intervalLabel_->setFixedWidth(nameWidth);
    intervalLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The chosen interval sits at the row's end, over the slider's end.
    auto* titleRow = new kit::StackView(Qt::Horizontal);
    titleRow->setObjectName(QStringLiteral("intervalRow"));
    titleRow->setViews({title}, kit::StackView::Gravity::Leading);
    titleRow->setViews({intervalLabel_}, kit::StackView::Gravity::Trailing);
    titleRow->setFixedWidth(sliderWidth);
    stack->addArrangedSubview(titleRow);
    slider_ = new kit::Slider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setMinValue(0);
    slider_->setMaxValue(7);
    // One tick for each interval, spread over the range 0 to 7: eight ticks lie exactly 1 apart.
    // Another number of intervals would move the ticks off the whole numbers unless the maximum
    // changed with it.
    slider_->setNumberOfTickMarks(int(RotateInterval::allCases().size()));
    slider_->setAllowsTickMarkValuesOnly(true);
    slider_->setFixedWidth(sliderWidth);
    // Read by what its title says: the title is no sibling a reader would find.
    kit::setAccessibilityLabel(*slider_, title->text());
    stack->addArrangedSubview(slider_);
    sameRadioButton_ = radio(QStringLiteral("sameRadioButton"), QStringLiteral("Same picture on every screen"), 0);
    fewAtTimeRadioButton_ = radio(QStringLiteral("fewAtTimeRadioButton"), QStringLiteral("New pictures on every screen"), 1);
    oneAtTimeRadioButton_ = radio(QStringLiteral("oneAtTimeRadioButton"), QStringLiteral("One new picture at a time"), 2);
    // This order is the one on screen and differs from the tags, which run 0, 2, 1 from top to
    // bottom. The action therefore goes by tag, not by position.
    for (kit::Button* button : {sameRadioButton_, oneAtTimeRadioButton_, fewAtTimeRadioButton_}) {
        stack->addArrangedSubview(button);
        QObject::connect(button, &kit::Button::activated, this, [this, button] { selectRotateMode(button->tag()); });
    }
    supportAllDesktopsCheckbox_ = new kit::Button(kit::Button::Type::Checkbox, kit::localized(QStringLiteral("Show on all workspaces")));
    supportAllDesktopsCheckbox_->setObjectName(QStringLiteral("supportAllDesktopsCheckbox"));
    stack->addArrangedSubview(supportAllDesktopsCheckbox_);
    // Sized after the last control is in, because the size hint depends on what the stack holds.
    stack->resize(stack->sizeHint());
    setView(view);
}

void RollViewControllerSettings::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    setupBindings();
}

// Turns a button's tag into a mode and sends it on its way to the view model. Tag 1, for example,
// sends fewAtTime, which comes back through the rotateMode binding to set(). The subject keeps
// nothing for later subscribers, so a call before setupBindings is lost.
void RollViewControllerSettings::selectRotateMode(int tag)
{
    switch (tag) {
    case 0: radioButtonRotateModeSubject_.onNext(RotateMode::same()); break;
    case 1: radioButtonRotateModeSubject_.onNext(RotateMode::fewAtTime()); break;
    case 2: radioButtonRotateModeSubject_.onNext(RotateMode::oneAtTime()); break;
    default: break;
    }
}

// Switches on the button of the given mode. The forced case has no button of its own and changes
// nothing, so callers pass the plain mode.
void RollViewControllerSettings::set(const RotateMode& mode)
{
    switch (mode.value()) {
    case RotateMode::Case::same: sameRadioButton_->setState(kit::Button::on); break;
    case RotateMode::Case::oneAtTime: oneAtTimeRadioButton_->setState(kit::Button::on); break;
    case RotateMode::Case::fewAtTime: fewAtTimeRadioButton_->setState(kit::Button::on); break;
    case RotateMode::Case::forced: break;
    }
}

// The first chain writes the slider's choice. An interval whose raw value is 0 or less is never
// written, though the label may name it. The 200 ms wait lets a drag settle: passing three ticks
// within that time writes only the last.
void RollViewControllerSettings::setupBindings()
{
    // The slider's values start with its current one, which no user chose.
    restingIntervals(slider_->valueProperty().asObservable())
        .skip(1)
        .filter([](const RotateInterval& interval) { return interval.rawValue() > 0; })
        .debounce(200ms, rx::Schedulers::main())
        .distinctUntilChanged()
        .subscribe(viewModel_->rotateDelay().asObserver())
        .disposed(disposeBag_);

    // The way back: the interval in force moves the slider, also when something other than the
    // slider set it. An interval equal to the last one leaves the slider alone.
    viewModel_->rotateDelay()
        .asObservable()
        .distinctUntilChanged()
        .subscribe(rx::Binder<RotateInterval>(slider_, [](kit::Slider& slider, const RotateInterval& interval) {
            slider.setDoubleValue(sliderValueOf(interval));
        }))
        .disposed(disposeBag_);

    // Named as the slider shows it: where the user moves it, and the interval in force.
    rx::merge(restingIntervals(slider_->valueProperty().asObservable()), viewModel_->rotateDelay().asObservable())
        .map(&rollIntervalName)
        .distinctUntilChanged()
        .subscribe(rx::Binder<QString>(intervalLabel_, [](QLabel& label, const QString& name) { label.setText(name); }))
        .disposed(disposeBag_);

    // While a mode is forced, all three buttons are disabled and the one for its plain() mode is
    // on. Repeats are not dropped here, so each value sets the buttons afresh.
    viewModel_->rotateMode()
        .asObservable()
        .subscribe(rx::Binder<RotateMode>(view(), [this](QWidget&, const RotateMode& mode) {
            const bool forced = mode.value() == RotateMode::Case::forced;
            set(mode.plain());
            for (kit::Button* button : {sameRadioButton_, oneAtTimeRadioButton_, fewAtTimeRadioButton_})
                button->setEnabled(!forced);
        }))
        .disposed(disposeBag_);

    // A button's mode passes through two subjects in a row before it reaches the view model. Both
    // links must be in place before the first press, as neither subject replays.
    radioButtonRotateModeSubject_.asObservable().subscribe(rotateModeSubject_.asObserver()).disposed(disposeBag_);
    rotateModeSubject_.asObservable().subscribe(viewModel_->rotateMode().asObserver()).disposed(disposeBag_);

    viewModel_->supportAllDesktops()
        .asObservable()
        .distinctUntilChanged()
        .subscribe(rx::Binder<bool>(supportAllDesktopsCheckbox_, [](kit::Button& box, bool on) {
            box.setState(on ? kit::Button::on : kit::Button::off);
        }))
        .disposed(disposeBag_);
    // The event carries no value, so the box's state is read as the event arrives and sent on as
    // the new setting.
    supportAllDesktopsCheckbox_->controlEvent()
        .map([box = supportAllDesktopsCheckbox_](const rx::Unit&) { return box && box->state() == kit::Button::on; })
        .subscribe(viewModel_->supportAllDesktops().asObserver())
        .disposed(disposeBag_);
}

} // namespace velora
