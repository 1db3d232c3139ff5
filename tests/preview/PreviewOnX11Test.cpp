/*
 * Drives the real main window on an X11 display, from opening a picture to setting it as the
 * desktop background and showing it full screen. A sample catalogue is written to a temporary
 * folder and served from within the process, and the real service container is built on settings
 * and caches in that same folder. One long test then walks through the preview, and each step
 * starts from the state the previous one left, so steps cannot be reordered or dropped alone.
 * Fixed waits give animations time to end before a screenshot or a check, while slower results are
 * polled with a time limit.
 */
#include "Catalogue.h"
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/CommonViewNibs.h"
#include "CatalogueServer.h"
#include "Compendo/ComponentImageView.h"
#include "Preferences/UserDefaults.h"
#include "SampleCatalogue.h"
#include "Service/Service.h"
#include "player/DesktopPushService.h"
#include "player/ScreenMonitorProtocol.h"
#include "UI/HoverButton.h"
#include "Worker/WorkerProtocol.h"
#include "data/Network/NetworkActivityManager.h"
#include "Networking/Provider.h"
#include "UI/FlatButton.h"
#include "UI/TooltipButton.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/StackView.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"
#include "navigation/MainWindowController.h"
#include "navigation/Route.h"
#include "navigation/RouterProtocol.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/OverlayWindowManager.h"
#include "support/X11Probe.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>


namespace velora {
namespace {

// The root window's picture, as the desktop backend publishes it; 0 before one is set.
unsigned long rootPicture()
{
    // Connects anew for each reading, so the value is the one on the display at that moment.
    return test::X11Probe().property("_XROOTPMAP_ID");
}

void shoot(const char* name)
{
    // Gives pending painting 300 ms before the picture is taken.
    QTest::qWait(300);
    // Pictures go to the folder in VELORA_SHOTS_DIR, or to the current directory when it is not
    // set. Window 0 means the whole screen, so the root window shows wherever nothing covers it.
    const QString folder = qEnvironmentVariable("VELORA_SHOTS_DIR", QDir::currentPath());
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(QString::fromLatin1(name)));
}

// Gives null when no child has this name and type. Without a template argument it looks for a
// plain QWidget.
template<class T = QWidget>
T* find(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

// The preview of a picture from the in-process catalogue server, in the real main window over
// the real container, driven as a person would; each step leaves a picture to look at.
TEST(PreviewOnX11, NavigatesShowsMetaInformationSearchesATagAndSetsTheDesktop)
{
    startRivulo();
    startCompendo();
    registerCommonViewNibs();
    // Declared ahead of the server, the container and the window, so the folders outlive
    // everything that reads or writes in them.
    test::TemporaryXdgDirs dirs;
    const QString root = dirs.root() + QStringLiteral("/catalogue");
    catalogue::generateSampleCatalogue(root);
    catalogue::CatalogueServer server(catalogue::Catalogue::load(root));
    // Port 0 lets the system pick a free port. The call returns the port, and 0 means that
    // listening failed.
    ASSERT_NE(server.listen(0), 0);
    // The address is known only after listening has begun, and it is set before the container is
    // built.
    qputenv("VELORA_CATALOGUE_URL", server.baseUrl().toString().toUtf8());

    // The ids are taken from the generated catalogue itself, so the test does not depend on fixed
    // ones.
    QFile file(root + QStringLiteral("/catalogue.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject collection = QJsonDocument::fromJson(file.readAll())[QStringLiteral("collections")].toArray()[0].toObject();
    const QString clnId = collection[QStringLiteral("id")].toString();
    const QJsonArray images = collection[QStringLiteral("images")].toArray();
    ASSERT_GE(images.size(), 3);
    // An entry may be an object with an id or just the id as a string; both forms are accepted.
    const QString imgId = images[0].isObject() ? images[0][QStringLiteral("id")].toString() : images[0].toString();

    const auto defaults = UserDefaults::create(std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")),
                                               std::make_shared<MemorySecretStore>());
    // Set before the container is built, so the run does not count as a first launch.
    defaults->setIsFirstLaunch(false);
    Service::Environment environment;
    environment.defaults = defaults;
    environment.cachesFolder = dirs.root() + QStringLiteral("/caches");
    Service container(std::move(environment));
    for (const auto& worker : container.workers())
        worker->start();
    // As the application delegate does: what the player shows goes to the root window.
    DesktopPushService desktop(container.queuePlayer(), container.cachory(), container.preferences());
    // The services are passed by position, so their order has to match the members of the struct.
    auto window = std::make_shared<MainWindowController>(MainWindowController::Services{
        container.router(), container.preferences(), container.tracker(),
        container.activityManager()->networkActivityIndicatorVisible(), container.rater(), container.api()->authorized(),
        container.reachability(), container.appearance()});
    window->showWindow();
    kit::Window& main = *window->window();
    main.setFrame(QRect(0, 0, 1280, 800));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    container.router()->moveNext().onNext(Route::image(imgId, clnId));
    // The picture comes over HTTP, so the test polls for up to 10 seconds until some visible image
    // view holds a model.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* view : main.findChildren<ComponentImageView*>())
            if (view->isVisible() && view->model())
                return true;
        return false;
    }, std::chrono::seconds(10)));
    QTest::qWait(1500);
    shoot("preview-1-opened.png");
    // Later lookups start from this widget, which narrows them to the preview and keeps equal
    // names elsewhere in the window out.
    QWidget& screen = *main.findChild<QWidget*>(QStringLiteral("background"));
    // Straight onto the arrow, which lies over the right edge area.
    auto* rightButton = find<FlatButton>(screen, "rightNavigationButton");
    // Moves the real pointer, so the hover that brings up the arrows comes from the display
    // server. The clicks below are synthetic and go straight to the widget.
    QCursor::setPos(rightButton->mapToGlobal(rightButton->rect().center()));
    QTest::qWait(1200);
    shoot("preview-2-arrows.png");
    // Both arrows must have faded in, although the pointer is over the right one. The limit of 0.9
    // leaves room for a fade that is not quite complete.
    EXPECT_GT(kit::alphaValue(*rightButton->parentWidget()), 0.9);
    EXPECT_GT(kit::alphaValue(*find(screen, "leftNavigationButtonContainer")), 0.9);
    QTest::mouseClick(rightButton, Qt::LeftButton);
    QTest::qWait(1500);
    shoot("preview-3-slid.png");

    auto* info = find<TooltipButton>(screen, "metaInfoButton");
    QCursor::setPos(info->mapToGlobal(info->rect().center()));
    QTest::mouseClick(info, Qt::LeftButton);
    QTest::qWait(1200);
    shoot("preview-4-meta.png");
    EXPECT_EQ(find<HoverButton>(screen, "authorButton")->text(), "  Velora Sample  ");

    auto* tags = find<kit::CollectionView>(screen, "tagsCollectionView");
    ASSERT_GT(tags->numberOfItems(0), 0);
    auto chip = tags->item(kit::IndexPath{0, 0});
    ASSERT_TRUE(chip);
    // Read before the click, because the click leaves this screen and the chip may not survive
    // that.
    const QString tag = chip->textField()->stringValue();
    // Starts as a route other than search, so the check below fails if no search route arrives.
    Route last = Route::explore();
    const rx::Disposable watch = container.router()->lastRoute().subscribe([&](const Route& route) { last = route; });
    QTest::mouseClick(chip->view(), Qt::LeftButton, {}, chip->view()->rect().center());
    QTest::qWait(1200);
    shoot("preview-5-search.png");
    EXPECT_TRUE(last.is(Route::Kind::search));
    EXPECT_EQ(last.query, tag);
    // Returns from the search results to the preview, where the remaining steps take place.
    container.router()->moveBack().onNext({});
    QTest::qWait(1200);

    // Looked up anew after the return, since the widgets found before the search may have been
    // replaced.
    QWidget& again = *main.findChild<QWidget*>(QStringLiteral("background"));
    auto* middle = find(again, "middleTrackedView");
    // The panel is still open: the first click closes it, the second hides the controls.
    QTest::mouseClick(middle, Qt::LeftButton, {}, middle->rect().center());
    QTest::qWait(1200);
    // The closed panel is recognised by a height of 0, not by being hidden.
    EXPECT_EQ(find(again, "metaInfoContainer")->height(), 0);
    QTest::mouseClick(middle, Qt::LeftButton, {}, middle->rect().center());
    QTest::qWait(1200);
    shoot("preview-6-controls-hidden.png");
    EXPECT_TRUE(find(again, "controlBar")->isHidden());
    // A third click brings the controls back, so that the button for the next step can be found
    // visible.
    QTest::mouseClick(middle, Qt::LeftButton, {}, middle->rect().center());
    QTest::qWait(1200);

    // Taken before the click, because a picture may already be set on the display and success
    // shows as a change of this value.
    const unsigned long before = rootPicture();
    auto* set = find<TooltipButton>(again, "setDesktopButton");
    // The action is offered by one of two buttons; when the first is not visible, the other one is
    // clicked.
    if (set->isVisible())
        QTest::mouseClick(set, Qt::LeftButton);
    else
        QTest::mouseClick(again.findChild<FlatButton*>(QStringLiteral("screenButton")), Qt::LeftButton);
    // The value has to differ from the old one and also be set, since a property that was merely
    // removed would read as 0. Fetching and preparing the picture may take up to 15 seconds.
    EXPECT_TRUE(test::waitUntil([&] { return rootPicture() != before && rootPicture() != 0; }, std::chrono::seconds(15)));
    QTest::qWait(1000);
    shoot("preview-7-desktop-set.png");
    // The window is hidden so that the next screenshot shows the background behind it.
    main.hide();
    shoot("preview-8-root-window.png");

    // The full-screen mode no control reaches: one overlay panel per screen, gone on Escape.
    main.show();
    auto* shown = dynamic_cast<ImagePreviewViewController*>(
        window->mainViewController()->navigationController()->topViewController().get());
    ASSERT_TRUE(shown);
    ImagePreviewViewModel::ItemPtr item;
    // Takes the current item and ends the subscription after it. The assertion follows without a
    // wait, so the value has to arrive during the call to subscribe.
    shown->viewModel()->currentItem().asObservable().take(1).subscribe([&](const ImagePreviewViewModel::ItemPtr& value) {
        item = value;
    });
    ASSERT_TRUE(item);
    item->expand().onNext({});
    const auto& panels = container.overlayManager()->windows();
    // The count is compared with the screens Qt reports, so the test fits machines with one
    // display or several.
    ASSERT_EQ(panels.size(), std::size_t(QGuiApplication::screens().size()));
    for (std::size_t i = 0; i < panels.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panels[i].get()));
        EXPECT_EQ(panels[i]->frame(), desktop::Screen::screens()[qsizetype(i)].frame());
    }
    QTest::qWait(1500);
    shoot("preview-9-full-screen.png");
    // The key goes to the last panel alone, yet the whole overlay must close.
    QTest::keyClick(panels.back().get(), Qt::Key_Escape);
    EXPECT_FALSE(container.overlayManager()->isOpen());
    // Ends the subscription that writes to a local variable before the workers are stopped.
    watch.dispose();
    for (const auto& worker : container.workers())
        worker->stop();
}

} // namespace
} // namespace velora
