/*
 * Lays out the cells, buttons, tooltip and Roll popup in one window, waits until the pictures have
 * loaded and the tooltip is open, and saves a grab of the screen as a PNG. The pictures are
 * painted here, written to disk as JPEG files and served over HTTP, so they pass through the real
 * loader and cache. File names and URLs are built from the same ids and kinds and must stay in
 * step. Virtual time drives the reactive parts while the event loop carries the transfers. The
 * look itself is not asserted, only that everything loads, opens and saves.
 */
#include "Cachory/Cachory.h"
#include "Compendo/CircularGridComponent.h"
#include "Compendo/ComponentImageView.h"
#include "Compendo/EditableGridComponent.h"
#include "Compendo/EditableImageGridComponent.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "Compendo/RectangularGridComponent.h"
#include "Compendo/RectangularImageGridComponent.h"
#include "Compendo/RollGridComponent.h"
#include "Compendo/RollPopupViewController.h"
#include "Compendo/StartCompendo.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "Rivulo/MouseTracking.h"
#include "Rivulo/StartRivulo.h"
#include "UI/ActivityIndicator.h"
#include "UI/ColoredImageView.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "UI/HoverButton.h"
#include "UI/ImageButton.h"
#include "UI/ScrollView.h"
#include "UI/ShadowView.h"
#include "UI/SolidRoundedButton.h"
#include "UI/TooltipButton.h"
#include "foundation/HttpClient.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/EdgePins.h"
#include "kit/FlowLayout.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/Popover.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "support/ServedCatalogue.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// Indexes 0 to 6 go to the grid cells and 7 to the header, so fewer than eight would leave the
// header without a file to load. The preview in the panel shares index 3 with a cell.
constexpr int kPictures = 8;

// Used as the catalogue id, the directory name and the URL segment alike.
QString pictureId(int index)
{
    return QStringLiteral("img-%1").arg(index);
}

// A landscape: a sky in the picture's hue, a sun, two ranges of hills.
QImage landscape(int index, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Steps the hue by 47 degrees and wraps it: index 0 gives 190, index 3 gives 331 and index 4
    // wraps to 18. The palettes below repeat this formula with the same saturation and value, so a
    // picture's dominant colour equals the top of its sky.
    const int hue = (index * 47 + 190) % 360;
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    // The shifted hue is wrapped again because fromHsv takes no hue above 359.
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 240, 200));
    // The sun moves right with the index, from 25% of the width for picture 0 to 74% for picture
    // 7, so it stays inside the frame.
    painter.drawEllipse(QPointF(size.width() * (0.25 + 0.07 * index), size.height() * 0.3), size.height() * 0.1,
                        size.height() * 0.1);
    // The second range starts lower and is darker, with brightness 90 against 140, and is drawn
    // last so that it stands in front.
    for (int range = 0; range < 2; ++range) {
        QPainterPath hills(QPointF(0, size.height()));
        // Nine ridge points cycle through three heights. For the first range they lie at 55%, 63%
        // and 71% of the picture's height, measured from the top, and the index shifts where the
        // cycle starts.
        for (int x = 0; x <= 8; ++x)
            hills.lineTo(size.width() * x / 8.0,
                         size.height() * (0.55 + 0.15 * range + 0.08 * ((x + index + range) % 3)));
        hills.lineTo(size.width(), size.height());
        painter.setBrush(QColor::fromHsv((hue + 150) % 360, 110, 140 - 50 * range));
        painter.drawPath(hills);
    }
    return image;
}

QByteArray catalogueDocument()
{
    QByteArray images;
    for (int i = 0; i < kPictures; ++i) {
        const QColor colour = QColor::fromHsv((i * 47 + 190) % 360, 120, 230);
        // The comma goes before every entry but the first, which keeps the array valid JSON.
        // QColor::name() gives the #rrggbb form.
        images += (i ? "," : "") + QStringLiteral(R"({"id": "%1", "tags": [], "palette": {"dominant": "%2", "bottom": "#292e33"}})")
                                       .arg(pictureId(i), colour.name())
                                       .toUtf8();
    }
    return R"({"images": [)" + images + R"(], "collections": [], "categories": [], "sections": []})";
}

// These strings serve as file names and are also parsed into image kinds. servedImage dereferences
// that result unchecked, so a name the parser does not know must not be added.
const std::vector<QString> kinds{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large"),
                                 QStringLiteral("original")};

Image servedImage(const test::ServedCatalogue& served, int index)
{
    // Builds the picture directly instead of reading it back from the catalogue document, so the
    // id, palette and paths here have to agree with that document and with the files written in
    // the test.
    QMap<Image::Kind, QUrl> urls;
    for (const QString& kind : kinds)
        urls.insert(*imageKindFromString(kind),
                    served.baseUrl().resolved(QUrl(QStringLiteral("pictures/%1/%2.jpg").arg(pictureId(index), kind))));
    const QColor colour = QColor::fromHsv((index * 47 + 190) % 360, 120, 230);
    return Image(pictureId(index), urls, Image::Palette{colour.name(), QStringLiteral("#292e33")});
}

// One cell of every kind, the Roll cell in both of its states.
class Showcase : public kit::CollectionViewDataSource {
public:
    // The catalogue is held by reference and must outlive this data source; the manager is shared.
    Showcase(const test::ServedCatalogue& served, std::shared_ptr<const Fotrel> manager)
        : served_(served), manager_(std::move(manager))
    {
    }

    // Must match the titles and the switch below, where items 5 and 6 both fall to the default
    // case.
    int numberOfItems(kit::CollectionView&, int) override { return 7; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const kit::IndexPath& path) override
    {
        static const QString titles[] = {"Sea Views", "Ann Larsen", "My Mountains", "", "", "Sunrise", "Evening"};
        const ComponentModel model(titles[path.item], std::nullopt, servedImage(served_, path.item), manager_);
        std::shared_ptr<GridComponent> cell;
        switch (path.item) {
        case 0: cell = view.makeItem<GridComponent>(kit::reuseIdentifier<RectangularGridComponent>(), path); break;
        case 1: cell = view.makeItem<GridComponent>(kit::reuseIdentifier<CircularGridComponent>(), path); break;
        case 2: cell = view.makeItem<GridComponent>(kit::reuseIdentifier<EditableGridComponent>(), path); break;
        case 3: cell = view.makeItem<GridComponent>(kit::reuseIdentifier<EditableImageGridComponent>(), path); break;
        case 4: {
            auto image = view.makeItem<RectangularImageGridComponent>(kit::reuseIdentifier<RectangularImageGridComponent>(), path);
            image->inRoll().onNext(true);
            image->isFavorite().onNext(true);
            cell = image;
            break;
        }
        // Item 5 becomes position 1, a favourite in the normal state; item 6 becomes position 2,
        // not a favourite and still loading.
        default: {
            auto roll = view.makeItem<RollGridComponent>(kit::reuseIdentifier<RollGridComponent>(), path);
            roll->position().onNext(path.item - 4);
            roll->isFavorite().onNext(path.item == 5);
            roll->state().onNext(path.item == 6 ? RollGridComponent::State::loading : RollGridComponent::State::normal);
            cell = roll;
        }
        }
        cell->setValue(model);
        // Every call appends, so the test's wait for exactly seven cells relies on the grid asking
        // once for each item.
        cells.push_back(cell);
        return cell;
    }

    std::vector<std::shared_ptr<GridComponent>> cells;

private:
    const test::ServedCatalogue& served_;
    std::shared_ptr<const Fotrel> manager_;
};

// Registers under the class's reuse identifier, the same key the data source passes to makeItem.
template<class Cell>
void registerCell(kit::CollectionView& view)
{
    view.registerItemNib(*kit::nib<Cell>(), kit::reuseIdentifier<Cell>());
}

// The parent owns the label, so the returned pointer is only for placing it.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kit::systemFont(11));
    label->setStyleSheet(QStringLiteral("color: #6c757d;"));
    return label;
}

} // namespace

TEST(CompendoScreenshot, TheCellsButtonsTooltipAndPopupOnADisplay)
{
    // The pointer moves and the screen grab below need a real X display, so the test stops here on
    // any other platform.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto scheduler = rx::TestScheduler::create();
    // Installed before any view or model exists, so whatever they schedule while being built
    // already runs on virtual time.
    const rx::TestSchedulerScope scope(scheduler);
    // Virtual time runs on while the event loop serves the real transfers.
    const auto settle = [&](const std::function<bool()>& done) {
        // Each poll adds 20 ms of virtual time. How many polls run depends on the real transfers,
        // so the virtual time spent here differs between runs.
        return test::waitUntil([&] {
            scheduler->advanceBy(20ms);
            return done();
        });
    };
    startRivulo();
    startCompendo();
    const test::ServedCatalogue served(catalogueDocument(), [](const QDir& dir) {
        for (int i = 0; i < kPictures; ++i) {
            dir.mkpath(QStringLiteral("pictures/") + pictureId(i));
            const QImage original = landscape(i, QSize(1600, 1000));
            for (const QString& kind : kinds) {
                // The original is 16:10 and scaling by width keeps that shape, so small is 400 by
                // 250 and large is 1200 by 750.
                const int width = kind == "small" ? 400 : kind == "medium" ? 800 : kind == "large" ? 1200 : 1600;
                original.scaledToWidth(width, Qt::SmoothTransformation)
                    .save(dir.filePath(QStringLiteral("pictures/%1/%2.jpg").arg(pictureId(i), kind)), "JPEG", 90);
            }
        }
    });
    // A fresh directory starts the cache empty, so the pictures come from the server and not from
    // an earlier run.
    QTemporaryDir caches;
    const auto manager = DefaultFotrel::create(
        ProgressiveLoader::create(std::make_shared<HttpClient>(rx::Schedulers::main())), Cachory::create(caches.path()));

    // Placed at the screen's origin with the same 1280 by 800 size that is grabbed at the end; the
    // two have to change together.
    kit::Window window(QRect(0, 0, 1280, 800));
    auto* content = new ColoredView;
    content->setBackgroundColor(QColor(0xf8, 0xf9, 0xfa));
    window.setContentView(content);

    // The header: a parallax picture under the screen's title.
    auto* header = new ParallaxImageBackgroundView(content);
    header->setGeometry(0, 0, 900, 150);
    header->componentModel().onNext(ComponentModel(QStringLiteral("Header"), std::nullopt, servedImage(served, 7), manager));
    header->setScrollPosition(0.5);
    auto* heading = new QLabel(QStringLiteral("Collections"), content);
    heading->setFont(kit::systemFont(30, kit::FontWeight::Bold));
    heading->setStyleSheet(QStringLiteral("color: white;"));
    heading->setGeometry(30, 90, 400, 44);

    // The grid, in a scroll view, with the popup laid over it.
    auto* gridArea = new QWidget(content);
    gridArea->setGeometry(0, 150, 900, 650);
    auto* scrollView = new ScrollView(gridArea);
    kit::EdgePins::pin(*scrollView);
    auto* grid = new kit::CollectionView;
    scrollView->setDocumentView(grid);
    auto flow = std::make_shared<kit::FlowLayout>();
    // Three columns take 30 + 3 * 250 + 2 * 30 + 30 = 870 of the 900 pixels, so seven items make
    // three rows. The last row runs from 470 to 660 in an area 650 high, so every cell is at least
    // partly in view.
    flow->setItemSize({250, 190});
    flow->setMinimumInteritemSpacing(30);
    flow->setMinimumLineSpacing(30);
    flow->setSectionInset({30, 30, 30, 30});
    grid->setCollectionViewLayout(flow);
    // All the cell classes are registered before the data source is set, because it makes items by
    // these identifiers.
    registerCell<RectangularGridComponent>(*grid);
    registerCell<CircularGridComponent>(*grid);
    registerCell<EditableGridComponent>(*grid);
    registerCell<EditableImageGridComponent>(*grid);
    registerCell<RectangularImageGridComponent>(*grid);
    registerCell<RollGridComponent>(*grid);
    Showcase showcase(served, manager);
    grid->setDataSource(&showcase);
    auto popupModel = std::make_shared<RollPopupViewModel>(
        RollPopupViewModel::Location::collection, rx::Observable<std::optional<QString>>::just(QStringLiteral("Sea Views")));
    auto popup = std::make_shared<RollPopupViewController>(popupModel);
    // Parented after the scroll view, which puts it on top, since Qt stacks later children above
    // earlier ones.
    popup->view()->setParent(gridArea);
    kit::EdgePins::pin(*popup->view());

    // The controls, at rest, hovered and off.
    auto* panel = new ColoredView(content);
    panel->setBackgroundColor(Qt::white);
    panel->setGeometry(900, 0, 380, 800);
    int y = 30;
    // Puts a caption at y and the view 20 pixels below it, then moves y past both. With the
    // default height the first caption is at 30, its button covers 50 to 84 and the next caption
    // is at 98. The width comes from the size hint, so title, font and icon must be set before the
    // call.
    const auto place = [&](QWidget* view, const QString& text, int height = 34) {
        caption(text, panel)->setGeometry(30, y, 320, 16);
        view->setParent(panel);
        view->setGeometry(30, y + 20, std::max(view->sizeHint().width(), 40), height);
        y += height + 34;
    };
    const auto flatButton = [](const QString& title) {
        auto* button = new FlatButton;
        button->setTitle(title);
        button->setFont(kit::systemFont(13, kit::FontWeight::Medium));
        button->setBackgroundColor(QColor(0xe9, 0xec, 0xef));
        button->setHighlightedBackgroundColor(QColor(0xce, 0xd4, 0xda));
        return button;
    };
    auto* restFlat = flatButton(QStringLiteral("Set as desktop picture"));
    place(restFlat, QStringLiteral("FlatButton at rest"));
    // The resting, hovered and off buttons all come from here, so they differ only in state.
    const auto tooltipButton = [](const QString& title) {
        auto* button = new TooltipButton;
        button->setTitle(title);
        button->setImage(kit::imageNamed(QStringLiteral("compendo_add")));
        button->setIconSize({14, 14});
        button->setTitleColor(Qt::white);
        button->setImageColor(Qt::white);
        button->setHighlightedTitleColor(Qt::white);
        button->setHighlightedImageColor(Qt::white);
        button->setMainColor(QColor(0x2f, 0x80, 0xed));
        button->setSecondColor(QColor(0x1c, 0x5f, 0xc0));
        return button;
    };
    auto* restTooltip = tooltipButton(QStringLiteral("Add to Roll"));
    place(restTooltip, QStringLiteral("TooltipButton at rest"));
    auto* hovered = tooltipButton(QStringLiteral("Add to Roll"));
    hovered->setTooltip(QStringLiteral("Adds the collection to your Roll"), kit::RectEdge::MaxY);
    place(hovered, QStringLiteral("TooltipButton hovered, with its tooltip"));
    // Widens the gap below the hovered button from 14 to 44 pixels.
    y += 30;
    auto* off = tooltipButton(QStringLiteral("Add to Roll"));
    off->setOn(false);
    place(off, QStringLiteral("TooltipButton off"));
    auto* solid = new SolidRoundedButton;
    solid->setTitle(QStringLiteral("  Follow  "));
    solid->setColor(QColor(0x2f, 0x80, 0xed));
    place(solid, QStringLiteral("SolidRoundedButton"), 30);
    auto* link = new HoverButton;
    link->setText(QStringLiteral("Photo by Ann Larsen"));
    place(link, QStringLiteral("HoverButton"), 20);
    auto* tinted = new ImageButton;
    tinted->setImage(kit::imageNamed(QStringLiteral("compendo_heart_filled")));
    tinted->setIconSize({22, 22});
    tinted->setColor(QColor(0xe0, 0x3e, 0x52));
    place(tinted, QStringLiteral("ImageButton"), 24);
    auto* spinner = new ActivityIndicator;
    spinner->setColor(QColor(0x2f, 0x80, 0xed));
    spinner->start();
    place(spinner, QStringLiteral("ActivityIndicator"), 24);
    auto* picture = new ComponentImageView;
    place(picture, QStringLiteral("ComponentImageView over a ShadowView"), 90);
    // Replaces the width that place() took from the size hint. The shadow's frame is derived from
    // this geometry, so the resize has to come first.
    picture->resize(160, 90);
    auto* shadow = new ShadowView(panel);
    shadow->setGeometry(picture->geometry().adjusted(-10, -8, 10, 12));
    // The shadow was created after the picture and would cover it. stackUnder needs both to have
    // the same parent, which place() has already seen to.
    shadow->stackUnder(picture);
    auto* stencil = new ColoredImageView;
    stencil->setImage(kit::imageNamed(QStringLiteral("compendo_share")));
    stencil->setImageColor(QColor(0x2f, 0x80, 0xed));
    place(stencil, QStringLiteral("ColoredImageView"), 24);
    picture->componentModel().onNext(ComponentModel(QStringLiteral("Preview"), std::nullopt, servedImage(served, 3), manager));

    window.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The count is awaited first because all_of is true for an empty list, so the picture check
    // alone could pass before any cell exists.
    ASSERT_TRUE(settle([&] { return showcase.cells.size() == 7; }));
    ASSERT_TRUE(settle([&] {
        return std::all_of(showcase.cells.begin(), showcase.cells.end(),
                           [](const auto& cell) { return !cell->imageView()->image().isNull(); })
               && !picture->image().isNull();
    }));

    // The pointer rests on one button: it takes its hover colour, and its tooltip opens.
    const QPoint over = hovered->mapTo(&window, hovered->rect().center());
    // setPos moves the real pointer and wants screen coordinates; mouseMove sends the window its
    // own event and wants window coordinates.
    QCursor::setPos(window.mapToGlobal(over));
    QTest::mouseMove(window.windowHandle(), over);
    // The popover is looked for anew on each poll, as the button may not have one until the hover
    // takes effect.
    ASSERT_TRUE(settle([&] { return hovered->findChild<kit::Popover*>() && hovered->findChild<kit::Popover*>()->isShown(); }));

    popupModel->state().onNext(RollPopupViewModel::State::addedToRoll);
    scheduler->advanceBy(100ms);
    // Several rounds, because handling one event can queue further layout and painting that has to
    // finish before the grab.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();

    QDir().mkpath(QStringLiteral("screenshots"));
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/compendo-showcase.png"));
    // Window id 0 means the whole screen, so a popover that is a window of its own is captured
    // too.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 800);
    EXPECT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
    // The grid belongs to the window, which outlives the data source on the stack, so the pointer
    // is cleared before that goes.
    grid->setDataSource(nullptr);
}
