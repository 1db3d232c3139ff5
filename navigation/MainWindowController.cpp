#include "MainWindowController.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "kit/Application.h"
#include "kit/Window.h"

#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

namespace velora {

MainWindowController::MainWindowController(std::shared_ptr<Preferences> preferences,
                                           std::shared_ptr<TrackerServiceProtocol> tracker)
    : preferences_(std::move(preferences)), tracker_(std::move(tracker))
{
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::loadWindow()
{
    auto* window = new kit::Window(QRect(0, 0, 960, 640));
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Velora"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    menuBar_ = new QMenuBar(window);
    menuBar_->setNativeMenuBar(false);
    layout->setMenuBar(menuBar_);
    auto* title = new QLabel(QStringLiteral("Velora"), window);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    title->setFont(font);
    layout->addWidget(title);
    setWindow(window);
}

QMenuBar* MainWindowController::menuBar()
{
    window();
    return menuBar_;
}

void MainWindowController::showWindow()
{
    kit::WindowController::showWindow();
    tracker_->send(TrackerService::AppOpened{});
}

void MainWindowController::close()
{
    kit::WindowController::close();
    if (preferences_->closeMenuApp() == true)
        kit::Application::shared().terminate();
}

} // namespace velora
