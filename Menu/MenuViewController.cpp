#include "MenuViewController.h"

#include "Application/VeloraApplication.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Menu/MenuViewModel.h"
#include "Menu/RotateIntervalMenu.h"
#include "UI/HighlightableButton.h"
#include "UI/HighlightableTextField.h"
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

constexpr int panelWidth = 260;

kit::Button* makeButton(QWidget* parent, const char* name, const QString& title = {})
{
    auto* button = new HighlightableButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setTitle(title);
    button->setBordered(false);
    button->setMinimumHeight(28);
    return button;
}

HighlightableTextField* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new HighlightableTextField(QString(), parent);
    label->setObjectName(QLatin1String(name));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void bindClicks(kit::Button* button, const rx::AnyObserver<rx::Unit>& input, QObject* context)
{
    QObject::connect(button, &QAbstractButton::clicked, context, [input] { input.onNext({}); });
}

} // namespace

MenuViewController::MenuViewController(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences>,
                                       std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel>,
                                       std::shared_ptr<Provider>, std::shared_ptr<RepositoryProtocol>,
                                       std::shared_ptr<RouterProtocol> router, std::function<Date()> now)
    : viewModel_(std::make_shared<MenuViewModel>(player, router, tracker, std::move(now))),
      slotsViewController_(std::make_shared<MenuSlotsViewContoller>(
          std::make_shared<MenuSlotsViewModel>(
              viewModel_->slotsValue(),
              MenuItemViewModel::Services{router, player, std::dynamic_pointer_cast<QueueServiceProtocol>(player),
                                          [] { VeloraApplication::instance().launchingSubject.onNext(nullptr); }}))),
      intervalMenu_(std::make_unique<RotateIntervalMenu>(player, [this]() -> QWidget* {
          return isViewLoaded() ? view()->findChild<QWidget*>(QStringLiteral("changeIntervalButton")) : nullptr;
      }))
{
}

MenuViewController::~MenuViewController()
{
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
    slotsContainer->setFixedSize(220, 140);
    auto* strip = new QVBoxLayout(slotsContainer);
    strip->setContentsMargins(0, 0, 0, 0);
    addChildViewController(slotsViewController_);
    strip->addWidget(slotsViewController_->view());
    auto* placeholderContainer = new QLabel(kit::localized(QStringLiteral("No pictures on the desktops")), root);
    placeholderContainer->setObjectName(QStringLiteral("placeholderContainer"));
    placeholderContainer->setTextFormat(Qt::PlainText);
    placeholderContainer->setAlignment(Qt::AlignCenter);
    placeholderContainer->setFixedSize(220, 140);
    column->addWidget(slotsContainer);
    column->addWidget(placeholderContainer);
    column->addSpacing(6);

    auto* next = makeButton(root, "nextWallpaperButton", kit::localized(QStringLiteral("Next Pictures")));
    column->addWidget(next);
    auto* rollStatus = makeButton(root, "rollStatusButton");
    auto* rollStatusRow = new QHBoxLayout(rollStatus);
    rollStatusRow->setContentsMargins(8, 0, 8, 0);
    auto* rollStatusLabel = makeLabel(rollStatus, "rollStatusLabel");
    rollStatusRow->addWidget(rollStatusLabel);
    column->addWidget(rollStatus);
    auto* changeInterval = makeButton(root, "changeIntervalButton");
    auto* intervalRow = new QHBoxLayout(changeInterval);
    intervalRow->setContentsMargins(8, 0, 8, 0);
    auto* intervalTitle = makeLabel(changeInterval, "intervalLabel");
    intervalTitle->setStringValue(kit::localized(QStringLiteral("Change Interval")));
    auto* remaining = makeLabel(changeInterval, "remainingTimeLabel");
    intervalRow->addWidget(intervalTitle);
    intervalRow->addWidget(remaining);
    column->addWidget(changeInterval);
    column->addSpacing(6);
    auto* add = makeButton(root, "addButton", kit::localized(QStringLiteral("Add Pictures")));
    column->addWidget(add);
    auto* openVelora = makeButton(root, "openVeloraButton", kit::localized(QStringLiteral("Open Velora")));
    column->addWidget(openVelora);
    root->adjustSize();

    const auto& model = *viewModel_;
    model.rollStatusText()
        .drive(rx::Binder<QString>(rollStatusLabel, [](HighlightableTextField& label, const QString& text) {
            label.setStringValue(text);
        }))
        .disposed(bag_);
    for (kit::Button* button : {next, rollStatus, changeInterval})
        model.hasSlots()
            .drive(rx::Binder<bool>(button, [](kit::Button& control, bool enabled) {
                if (auto* highlightable = dynamic_cast<HighlightableButton*>(&control))
                    highlightable->setEnabled(enabled);
            }))
            .disposed(bag_);
    model.hasSlots()
        .drive(rx::Binder<bool>(placeholderContainer, [](QLabel& label, bool hidden) { label.setHidden(hidden); }))
        .disposed(bag_);
    model.isEmpty()
        .drive(rx::Binder<bool>(slotsContainer, [](QWidget& container, bool hidden) { container.setHidden(hidden); }))
        .disposed(bag_);
    model.remainingTimeText()
        .drive(rx::Binder<QString>(remaining, [](HighlightableTextField& label, const QString& text) {
            label.setStringValue(text);
        }))
        .disposed(bag_);
    model.isRemainingTimeHidden()
        .drive(rx::Binder<bool>(remaining, [](HighlightableTextField& label, bool hidden) { label.setHidden(hidden); }))
        .disposed(bag_);

    bindClicks(next, model.next(), this);
    bindClicks(rollStatus, model.toggle(), this);
    bindClicks(add, model.openExplore(), this);
    bindClicks(openVelora, model.openApp(), this);
    bindClicks(changeInterval, intervalMenu_->open(), this);
}

void MenuViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    viewModel_->appeared().onNext({});
}

} // namespace velora
