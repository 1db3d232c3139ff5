/*
 * Shows shared views in real windows, checks some of their state and geometry, and saves pictures
 * of the screen for a person to look at. The shots are not compared with reference images, so a
 * test fails through its own expectations or when a shot cannot be saved. Scheduled work runs on
 * virtual time while windows and network replies depend on the real Qt event loop; settle drives
 * both, and a shot taken without it could show a half-finished state.
 */
#include "GridScreenFixture.h"
#include "Cachory/Cachory.h"
#include "Compendo/ComponentModel.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "Rivulo/StartRivulo.h"
#include "kit/ImageView.h"
#include "Compendo/StartCompendo.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/HighlightableButton.h"
#include "UI/HighlightableTextField.h"
#include "UI/PopoverController.h"
#include "UI/PopoverWindow.h"
#include "foundation/HttpClient.h"
#include "kit/Font.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/ServedCatalogue.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// A landscape: a sky, a sun and two ranges of hills.
QImage landscape(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x4a, 0x78, 0xb8));
    sky.setColorAt(1, QColor(0xf3, 0xc9, 0x9b));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.08, size.height() * 0.08);
    // The y axis points down, so a larger factor means lower hills. The first range has its points
    // at 0.50, 0.57 and 0.64 of the height, the second at 0.65, 0.72 and 0.79. The nearer range is
    // drawn last and darker, with a brightness of 90 against 140.
    for (int range = 0; range < 2; ++range) {
        // The outline runs from the bottom left corner to the bottom right one, and filling closes
        // it along the lower edge.
        QPainterPath hills(QPointF(0, size.height()));
        for (int x = 0; x <= 8; ++x)
            hills.lineTo(size.width() * x / 8.0, size.height() * (0.5 + 0.15 * range + 0.07 * ((x + range) % 3)));
        hills.lineTo(size.width(), size.height());
        painter.setBrush(QColor::fromHsv(150, 110, 140 - 50 * range));
        painter.drawPath(hills);
    }
    return image;
}

// These texts serve as file names and as input to imageKindFromString, whose result is
// dereferenced unchecked, so each must name a valid kind.
const QStringList kinds{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large"),
                        QStringLiteral("original")};

class Screenshots : public ::testing::Test {
protected:
    // The shots read the X11 screen, so another platform plugin stops the test here, before its
    // body runs. The nibs are registered ahead of any view that a test creates.
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        registerCommonViewNibs();
    }
    // Advances virtual time first, so that due work can post its Qt events, then handles several
    // rounds because one event may post another. It does not sleep: 100ms here costs no real
    // waiting.
    void settle(std::chrono::milliseconds time = 100ms)
    {
        scheduler->advanceBy(time);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Writes below the current working directory and prints the absolute path so the shot can be
    // found. A failed save is recorded without ending the test.
    static QString save(const QRect& area, const QString& name)
    {
        QDir().mkpath(QStringLiteral("screenshots"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/") + name);
        // Window 0 stands for the whole screen, so the area is in screen coordinates and whatever
        // is visible there is taken, including the parts of several windows.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_TRUE(shot.save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
        return path;
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
};

// Tiles in a hue each, with their number.
class ColourGrid : public test::TileGridController {
public:
    using TileGridController::TileGridController;
    using TileGridController::backgroundComponentModel;

protected:
    // The call names AbstractGridViewController directly, so bindings that TileGridController
    // might make itself do not run beside the ones set here.
    void setupBindings() override
    {
        AbstractGridViewController::setupBindings();
        header()->setText(QStringLiteral("Landscapes"));
        header()->setFont(kit::systemFont(44, kit::FontWeight::Bold));
        header()->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        items()(source_)([](int, const std::shared_ptr<test::Tile>& tile, test::NumberCell& cell) {
            QPalette palette = cell.view()->palette();
            // Steps of 23 degrees keep neighbouring tiles apart in colour: tile 15 gets hue 345,
            // and tile 16 wraps from 368 to 8. The 60 tiles of the test all differ.
            palette.setColor(QPalette::Window, QColor::fromHsv((tile->number * 23) % 360, 70, 235));
            cell.view()->setPalette(palette);
            cell.textField()->setStringValue(QStringLiteral("Tile %1").arg(tile->number));
        }).disposed(disposeBag);
    }
};

} // namespace

TEST_F(Screenshots, AGridScreenOverItsBackgroundBeforeAndAfterScrolling)
{
    startRivulo();
    startCompendo();
    // The callback writes one picture per kind into the served folder, under the same relative
    // paths that the URLs below are built from; the two have to be changed together.
    const test::ServedCatalogue served(R"({"images": [{"id": "bg", "tags": [], "palette": {"dominant": "#4a78b8", "bottom": "#292e33"}}],
                                           "collections": [], "categories": [], "sections": []})",
                                       [](const QDir& dir) {
                                           dir.mkpath(QStringLiteral("pictures/bg"));
                                           for (const QString& kind : kinds)
                                               landscape(QSize(1600, 1000)).save(dir.filePath(QStringLiteral("pictures/bg/%1.jpg").arg(kind)), "JPEG", 90);
                                       });
    QMap<Image::Kind, QUrl> urls;
    for (const QString& kind : kinds)
        urls.insert(*imageKindFromString(kind), served.baseUrl().resolved(QUrl(QStringLiteral("pictures/bg/%1.jpg").arg(kind))));
    // A fresh folder starts the cache empty, so the background has to come from the served
    // pictures and not from an earlier run.
    QTemporaryDir caches;
    const auto manager = DefaultFotrel::create(
        ProgressiveLoader::create(std::make_shared<HttpClient>(rx::Schedulers::main())), Cachory::create(caches.path()));

    rx::BehaviorSubject<test::TileGridController::Elements> source{test::makeTiles(60)};
    auto controller = std::make_shared<ColourGrid>(source.asObservable());
    kit::Window window(QRect(0, 0, 1280, 800), kit::Window::Borderless);
    window.setContentViewController(controller);
    window.show();
    controller->backgroundComponentModel().onNext(
        ComponentModel(QStringLiteral("Landscapes"), std::nullopt, Image(QStringLiteral("bg"), urls, Image::Palette{QStringLiteral("#4a78b8"), QStringLiteral("#292e33")}), manager));
    // The picture arrives over HTTP in real time, but handling it also needs the virtual clock to
    // move, so each poll settles a little. The background view and its image view may not exist
    // yet, hence the null checks.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(20ms);
        auto* background = controller->view()->findChild<ParallaxImageBackgroundView*>();
        auto* picture = background ? background->findChild<kit::ImageView*>() : nullptr;
        return picture && !picture->image().isNull();
    }));
    settle();
    EXPECT_EQ(controller->collectionView()->numberOfItems(0), 60);
    save(window.geometry(), QStringLiteral("commonviews-grid-1-top.png"));

    // 700 points is most of the 800 high window, enough to bring other tiles into view and to show
    // how the background follows.
    controller->scrollView()->scroll({0, 700});
    settle();
    save(window.geometry(), QStringLiteral("commonviews-grid-2-scrolled.png"));
}

TEST_F(Screenshots, EachPlaceholder)
{
    kit::Window window(QRect(0, 0, 1200, 640), kit::Window::Borderless);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0xf8, 0xf9, 0xfa));
    content->setPalette(palette);
    window.setContentView(content);
    using Mode = EmptyViewPlaceholder::Mode;
    const Mode modes[] = {Mode::explore, Mode::collection, Mode::category, Mode::roll, Mode::profile, Mode::library};
    std::vector<EmptyViewPlaceholder*> placeholders;
    for (int i = 0; i < 6; ++i) {
        auto* placeholder = new EmptyViewPlaceholder(content);
        placeholder->setMode(modes[i]);
        // Three columns of 400 and two rows of 320 fill the 1200 by 640 window. Index 4 lands in
        // column 1, row 1, at (400, 320), with its caption at y 605.
        placeholder->setGeometry((i % 3) * 400, (i / 3) * 320, 400, 290);
        placeholders.push_back(placeholder);
        auto* caption = new QLabel(EmptyViewPlaceholder::imageName(modes[i]), content);
        caption->setAlignment(Qt::AlignCenter);
        caption->setGeometry((i % 3) * 400, (i / 3) * 320 + 285, 400, 24);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    // A window manager may give a window another size than it asked for, which would cut off the
    // grid laid out above.
    EXPECT_EQ(window.geometry().size(), QSize(1200, 640));
    EXPECT_EQ(content->size(), QSize(1200, 640));
    // Each picture shows inside its placeholder's margins, whole and at its own size.
    for (EmptyViewPlaceholder* placeholder : placeholders) {
        const QString name = EmptyViewPlaceholder::imageName(*placeholder->mode());
        auto* picture = placeholder->findChild<kit::ImageView*>(QStringLiteral("imageView"));
        ASSERT_NE(picture, nullptr) << name.toStdString();
        EXPECT_TRUE(picture->isVisible()) << name.toStdString();
        EXPECT_FALSE(picture->image().isNull()) << name.toStdString();
        // Mapped into the placeholder's coordinates so that it can be compared with its rect. With
        // margins of 40, a 400 by 290 placeholder leaves 320 by 210 for the picture.
        const QRect area(picture->mapTo(placeholder, QPoint(0, 0)), picture->size());
        EXPECT_TRUE(placeholder->rect().adjusted(40, 40, -40, -40).contains(area)) << name.toStdString();
        const QSize drawn = picture->drawnSize();
        EXPECT_FALSE(drawn.isEmpty()) << name.toStdString();
        // Equal to the size hint means not scaled; fitting inside the area, checked next, means
        // not clipped.
        EXPECT_EQ(drawn, picture->sizeHint()) << name.toStdString();
        EXPECT_TRUE(drawn.width() <= area.width() && drawn.height() <= area.height()) << name.toStdString();
    }
    save(window.geometry(), QStringLiteral("commonviews-placeholders.png"));
}

TEST_F(Screenshots, HighlightedAndDisabledRows)
{
    kit::Window window(QRect(0, 0, 320, 150), kit::Window::Borderless);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    window.setContentView(content);
    const QString titles[] = {QStringLiteral("Next picture"), QStringLiteral("Pause rotation"), QStringLiteral("Shuffle")};
    std::vector<HighlightableButton*> rows;
    for (int i = 0; i < 3; ++i) {
        auto* row = new HighlightableButton(content);
        // A step of 44 with a height of 40 leaves a gap of 4, and the last row ends at 136 in a
        // window 150 high.
        row->setGeometry(8, 8 + i * 44, 304, 40);
        auto* label = new HighlightableTextField(titles[i], row);
        label->setFont(kit::systemFont(14));
        label->setGeometry(16, 9, 260, 22);
        // These rows are built in code and not loaded from a nib, so the call is made by hand,
        // once the label is in place.
        row->awakeFromNib();
        rows.push_back(row);
    }
    window.show();
    settle();
    // Called directly so the highlight does not depend on where the real pointer is. Row 0 stays
    // untouched as the plain one to compare with.
    rows[1]->mouseEntered();
    rows[2]->setEnabled(false);
    settle();
    EXPECT_TRUE(rows[1]->isHighlighted());
    save(window.geometry(), QStringLiteral("commonviews-rows.png"));
}

TEST_F(Screenshots, APopoverPointsAtItsAnchor)
{
    kit::Window window(QRect(0, 0, 900, 500));
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0xe9, 0xec, 0xef));
    content->setPalette(palette);
    window.setContentView(content);
    auto* anchor = new QLabel(QStringLiteral("Anchor"), content);
    anchor->setAlignment(Qt::AlignCenter);
    anchor->setStyleSheet(QStringLiteral("background: #4a78b8; color: white; border-radius: 6px;"));
    anchor->setGeometry(200, 220, 100, 40);
    // The anchor must have its final place on the screen before the popover is positioned against
    // it.
    window.show();
    settle();

    auto body = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->resize(260, 120);
    auto* layout = new QVBoxLayout(view);
    auto* title = new QLabel(QStringLiteral("A popover"), view);
    title->setFont(kit::systemFont(16, kit::FontWeight::Bold));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Drawn by its frame view, its arrow\npointing at the anchor on its left."), view));
    body->setView(view);
    PopoverController popover(body);
    // The rectangle is in the anchor's own coordinates and covers all of its 100 by 40. The arrow
    // is on the popover's left side, so the popover stands to the right of the anchor.
    popover.present(QRectF(0, 0, 100, 40), anchor, PopoverArrowDirection::left, true);
    popover.setBorderColor(QColor(0xad, 0xb5, 0xbd));
    popover.setBorderWidth(1);
    // A whole virtual second, ten times the default, gives the popover time to finish appearing
    // before it is checked.
    settle(1s);
    // The qualified call asks for Qt's own widget state, whatever isVisible the popover's window
    // class may declare.
    ASSERT_TRUE(popover.popoverWindow().QWidget::isVisible());
    // The two windows are separate, so the shot covers the rectangle around both frames, with 20
    // more pixels at the right and the bottom.
    save(window.frameGeometry().united(popover.popoverWindow().frame()).adjusted(0, 0, 20, 20),
         QStringLiteral("commonviews-popover.png"));
}
