#include "MainWindowController.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "kit/Application.h"
#include "kit/Window.h"

#include <QLabel>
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
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(QStringLiteral("Velora"), content);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    title->setFont(font);
    layout->addWidget(title);
    window->setContentView(content);
    setWindow(window);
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
