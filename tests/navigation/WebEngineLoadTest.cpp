// This binary links no web engine: the main window must not bring it in; a page does.
#include "MainWindowFixture.h"

#include "navigation/MainViewController.h"
#include "Service/ServiceInjectable.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// Looks for the library in this process's own memory map, where Linux lists mapped files by path,
// so one loaded at run time shows up too. An unreadable map also gives false.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

TEST(WebEngineLoading, TheMainWindowComesUpWithoutTheWebEngineAndAnAccountPageLoadsIt)
{
    auto scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    const auto settle = [&] {
        scheduler->advanceBy(1s);
        QCoreApplication::sendPostedEvents();
    };
    ServiceInjectable::registerContainer(&test::sharedFakeContainer());
    test::MainWindowFixture fixture(/*firstLaunch=*/false);
    fixture.controller->showWindow();
    settle();
    ASSERT_TRUE(fixture.window().isVisible());
    // Has to be checked before the account page opens, since that page is what brings the library
    // in.
    EXPECT_FALSE(webEngineMapped());

    fixture.router->moveNext().onNext(Route::auth(AuthRoute::signIn));
    settle();
    EXPECT_TRUE(webEngineMapped());
    const auto modal = fixture.controller->mainViewController()->modalViewController();
    ASSERT_NE(modal, nullptr);
    bool showsPage = false;
    // inherits() compares class names as text, so the page's view can be recognised without
    // including or linking the web engine here.
    for (const QWidget* child : modal->view()->findChildren<QWidget*>())
        showsPage = showsPage || child->inherits("QWebEngineView");
    EXPECT_TRUE(showsPage);
    ServiceInjectable::registerContainer(nullptr);
}
