/*
 * Builds the tray panel's rows in code, binds them to MenuViewModel and hands their clicks back to
 * it. State flows one way: the view model's drivers set texts, enabled rows and which containers
 * show. Clicks flow the other way: each button calls a slot here by name, and the slot pushes an
 * event into the view model or, for the interval row, into intervalMenu_. The picture strip is a
 * child controller fed from the view model's own stream of slots. Appearing and disappearing are
 * passed on as well, since the countdown runs only between the two.
 */
#include "MenuViewController.h"

#include "Application/VeloraApplication.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Menu/MenuViewModel.h"
#include "Menu/PlaceholderImageView.h"
#include "Menu/RotateIntervalMenu.h"
#include "UI/HighlightableButton.h"
#include "UI/HighlightableTextField.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {

// Less the column's side margins of 20 each, this leaves 220, the exact width of the picture strip
// and the placeholder.
constexpr int panelWidth = 260;

kit::Button* makeButton(QWidget* parent, const char* name)
{
    auto* button = new HighlightableButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setBordered(false);
    button->setMinimumHeight(28);
    // Configured as a row loaded from a layout is: without it no highlight is drawn behind the
    // row's titles, which turn white under the pointer.
    button->awakeFromNib();
    return button;
}

HighlightableTextField* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new HighlightableTextField(QString(), parent);
    label->setObjectName(QLatin1String(name));
    // The label lies on top of its button, so without this it would catch the pointer and the row
    // would miss clicks on its own title.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The rows send their action to the controller, as menu-like buttons do.
void bindAction(kit::Button* button, QObject* target, const char* action)
{
    button->setTarget(target);
    button->setAction(QByteArray(action));
}

} // namespace

// viewModel_ is initialised first, because the slots controller is built from its slotsValue().
// The cast gives a null queue service when the player does not implement QueueServiceProtocol. The
// interval menu gets a function instead of a widget, because its row does not exist until
// viewDidLoad; as long as the view is not loaded, the function returns null.
MenuViewController::MenuViewController(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                                       std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel> fotrel,
                                       std::shared_ptr<Provider>, std::shared_ptr<RepositoryProtocol> repository,
                                       std::shared_ptr<RouterProtocol> router, std::function<Date()> now)
    : viewModel_(std::make_shared<MenuViewModel>(player, router, tracker, std::move(now))),
      slotsViewController_(std::make_shared<MenuSlotsViewContoller>(
          std::make_shared<MenuSlotsViewModel>(
              viewModel_->slotsValue(),
              MenuItemViewModel::Services{router, player, std::dynamic_pointer_cast<QueueServiceProtocol>(player), fotrel,
                                          repository, tracker, preferences,
                                          [] { VeloraApplication::instance().launchingSubject.onNext(nullptr); }}))),
      intervalMenu_(std::make_unique<RotateIntervalMenu>(player, [this]() -> QWidget* {
          return isViewLoaded() ? view()->findChild<QWidget*>(QStringLiteral("changeIntervalButton")) : nullptr;
      }))
{
}

MenuViewController::~MenuViewController()
{
    // Ends the bindings while the view model and the strip's controller still exist.
    bag_ = rx::DisposeBag();
}

void MenuViewController::loadView()
{
    auto* root = new QWidget();
    root->setFixedWidth(panelWidth);
    setView(root);
}

void MenuViewController::viewDidLoad()
{
    QWidget* root = view();
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(4);

    auto* slotsContainer = new QWidget(root);
    slotsContainer->setObjectName(QStringLiteral("slotsContainer"));
    // Same size as MenuSlotsViewContoller::Constants, so one page fills the container. The
    // placeholder has it too, so either one takes the same room in the column.
    slotsContainer->setFixedSize(220, 140);
    auto* strip = new QVBoxLayout(slotsContainer);
    strip->setContentsMargins(0, 0, 0, 0);
    addChildViewController(slotsViewController_);
    strip->addWidget(slotsViewController_->view());
    auto* placeholderContainer = new QWidget(root);
    placeholderContainer->setObjectName(QStringLiteral("placeholderContainer"));
    placeholderContainer->setFixedSize(220, 140);
    auto* placeholderColumn = new QVBoxLayout(placeholderContainer);
    auto* placeholderImage = new PlaceholderImageView(placeholderContainer);
    placeholderImage->setImage(kit::imageNamed(QStringLiteral("roll_empty")));
    placeholderImage->setFixedSize(64, 64);
    placeholderColumn->addWidget(placeholderImage, 0, Qt::AlignHCenter | Qt::AlignBottom);
    auto* placeholderText = new QLabel(kit::localized(QStringLiteral("No pictures on the desktops")), placeholderContainer);
    placeholderText->setTextFormat(Qt::PlainText);
    placeholderText->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(placeholderText, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(slotsContainer);
    column->addWidget(placeholderContainer);
    column->addSpacing(6);

    // Every row reads from the left; a value, where there is one, sits at the right.
    auto row = [&](const char* name, const char* titleName, const QString& title) {
        kit::Button* button = makeButton(root, name);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(8, 0, 8, 0);
        auto* label = makeLabel(button, titleName);
        label->setStringValue(title);
        // The row is read by its title, which its own label shows.
        button->setAccessibleName(title);
        line->addWidget(label);
        // The stretch keeps the title at the left and pushes whatever is added to the line later
        // to the right edge, which is how the countdown gets its place.
        line->addStretch(1);
        column->addWidget(button);
        return std::pair{button, line};
    };
    auto [next, nextLine] = row("nextWallpaperButton", "nextLabel", kit::localized(QStringLiteral("Next Pictures")));
    // The title stays empty until rollStatusText delivers one.
    auto [rollStatus, rollStatusLine] = row("rollStatusButton", "rollStatusLabel", QString());
    auto* rollStatusLabel = rollStatus->findChild<HighlightableTextField*>(QStringLiteral("rollStatusLabel"));
    auto [changeInterval, intervalLine] = row("changeIntervalButton", "intervalLabel", kit::localized(QStringLiteral("Interval")));
    auto* remaining = makeLabel(changeInterval, "remainingTimeLabel");
    intervalLine->addWidget(remaining);
    column->addSpacing(6);
    auto [add, addLine] = row("addButton", "addLabel", kit::localized(QStringLiteral("Add Pictures")));
    auto [openVelora, openLine] = row("openVeloraButton", "openLabel", kit::localized(QStringLiteral("Open Velora")));
    (void)nextLine;
    (void)rollStatusLine;
    (void)addLine;
    (void)openLine;
    root->adjustSize();

    const auto& model = *viewModel_;
    model.rollStatusText()
        .drive(rx::Binder<QString>(rollStatusLabel, [](HighlightableTextField& label, const QString& text) {
            label.setStringValue(text);
            // The label's parent is the row's button, which carries the name for screen readers,
            // so that name has to follow the text.
            label.parentWidget()->setAccessibleName(text);
        }))
        .disposed(bag_);
    // These three rows act on the playing slots and are enabled only while there are some; adding
    // pictures and opening the application do not depend on them.
    for (kit::Button* button : {next, rollStatus, changeInterval})
        model.hasSlots()
            .drive(rx::Binder<bool>(button, [](kit::Button& control, bool enabled) {
                if (auto* highlightable = dynamic_cast<HighlightableButton*>(&control))
                    highlightable->setEnabled(enabled);
            }))
            .disposed(bag_);
    // Each container is hidden by the opposite flag: with two slots, hasSlots is true and hides
    // the placeholder, while isEmpty is false and shows the strip.
    model.hasSlots()
        .drive(rx::Binder<bool>(placeholderContainer, [](QWidget& container, bool hidden) { container.setHidden(hidden); }))
        .disposed(bag_);
    model.isEmpty()
        .drive(rx::Binder<bool>(slotsContainer, [](QWidget& container, bool hidden) { container.setHidden(hidden); }))
        .disposed(bag_);
    model.remainingTimeText()
        .drive(rx::Binder<QString>(remaining, [](HighlightableTextField& label, const QString& text) {
            label.setStringValue(text);
            // The time goes into the description, so that the row keeps its title as its name.
            label.parentWidget()->setAccessibleDescription(text);
        }))
        .disposed(bag_);
    model.isRemainingTimeHidden()
        .drive(rx::Binder<bool>(remaining, [](HighlightableTextField& label, bool hidden) { label.setHidden(hidden); }))
        .disposed(bag_);

    // The actions are method names given as text, which the compiler does not check: renaming one
    // of these slots means changing its string here too.
    bindAction(next, this, "nextWallpaper");
    bindAction(rollStatus, this, "toggleRoll");
    bindAction(add, this, "openExplore");
    bindAction(openVelora, this, "openVelora");
    bindAction(changeInterval, this, "changeInterval");
}

void MenuViewController::nextWallpaper()
{
    viewModel_->next().onNext({});
}

void MenuViewController::toggleRoll()
{
    viewModel_->toggle().onNext({});
}

void MenuViewController::changeInterval()
{
    intervalMenu_->open().onNext({});
}

void MenuViewController::openExplore()
{
    viewModel_->openExplore().onNext({});
}

void MenuViewController::openVelora()
{
    viewModel_->openApp().onNext({});
}

void MenuViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    // The view model starts the countdown on this event.
    viewModel_->appeared().onNext({});
}

void MenuViewController::viewDidDisappear()
{
    kit::ViewController::viewDidDisappear();
    // Stops the countdown; the label keeps its last text until the panel appears again.
    viewModel_->disappeared().onNext({});
}

} // namespace velora
