// A 10,000-tile grid (a picture and a label per tile) in a 1280 x 800 window, scrolled down by
// 120-px steps with every frame rendered offscreen: the collection view against a QListView in
// icon mode holding the same pictures and texts, scrolled and rendered the same way; and the
// grid screen base (its layout packing and centring every row) against the plain flow layout.
#include "UI/AbstractGridViewController.h"
#include "UI/CommonViewNibs.h"
#include "kit/ClipView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewItem.h"
#include "kit/FlowLayout.h"
#include "kit/ScrollView.h"
#include "rx/qt/MainScheduler.h"

#include "ScrollFrames.h"
#include "Smoke.h"

#include <QApplication>
#include <QImage>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace velora;

// Each benchmark builds its view in a window, lays it out, then hands a scroll callback or a model
// to the shared frame runner along with a file-level vector for the frame times. Pictures and
// texts come from the same two helpers in all three, keyed by tile index, so the views differ only
// in how they lay out and show the tiles. Once the benchmarks have run, main turns the vectors
// into mean and p95 figures and prints the ratios. The QApplication has to exist before any of
// this, because pixmaps and widgets depend on it.
constexpr int kTiles = 10000;
constexpr int kFrames = 1000;
constexpr int kStep = 120;
const QSize kWindow(1280, 800);
const QSize kPicture(160, 120);

std::vector<double> gridSeconds;
std::vector<double> listSeconds;
std::vector<double> screenSeconds;
qsizetype liveItemWidgets = 0;

// A few dozen distinct pictures, as a catalogue page repeats its thumbnails.
const std::vector<QPixmap>& pictures()
{
    // Built on the first call and not at program start, since a QPixmap needs the application
    // object that main creates.
    static const std::vector<QPixmap> all = [] {
        std::vector<QPixmap> made;
        for (int i = 0; i < 48; ++i) {
            QImage image(kPicture, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, kPicture.width(), kPicture.height());
            // Steps of 37 degrees keep the 48 start hues distinct, as 37 and 360 share no factor.
            // Picture 10 starts at 370 % 360 = 10 and ends at hue 70.
            gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
            gradient.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 200, 120));
            painter.fillRect(image.rect(), gradient);
            // Painting has to be finished before the image is converted on the next line.
            painter.end();
            made.push_back(QPixmap::fromImage(image));
        }
        return made;
    }();
    return all;
}

// The same pictures as icons, made once, as an image cache hands them out.
const std::vector<QIcon>& icons()
{
    static const std::vector<QIcon> all = [] {
        std::vector<QIcon> made;
        for (const QPixmap& picture : pictures())
            made.emplace_back(picture);
        return made;
    }();
    return all;
}

QString textOf(int index)
{
    return QStringLiteral("Picture %1").arg(index + 1);
}

class Tile : public kit::CollectionViewItem {
protected:
    // Builds the tile's widgets and hands them to the item, so that code filling a tile can reach
    // them through imageView() and textField(). The 10 px margins leave 160 px of a 180 px tile,
    // the width of a picture. The stretch of 1 gives the picture all the height that the label
    // does not take.
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* picture = new kit::ImageView(view);
        auto* text = kit::TextField::label({}, view);
        layout->addWidget(picture, 1);
        layout->addWidget(text);
        setImageView(picture);
        setTextField(text);
        setView(view);
    }
};

class Tiles : public kit::CollectionViewDataSource {
public:
    int numberOfItems(kit::CollectionView&, int) override { return kTiles; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const kit::IndexPath& path) override
    {
        // The name has to match the one given to registerItem in BM_CollectionView. Picture and
        // text are both set on each call, so nothing a tile held earlier can stay on it: item 50
        // gets icon 50 % 48 = 2 and the text "Picture 51".
        auto item = view.makeItem(QStringLiteral("tile"), path);
        item->imageView()->setImage(icons()[size_t(path.item) % icons().size()]);
        item->textField()->setStringValue(textOf(path.item));
        return item;
    }
};

void BM_CollectionView(benchmark::State& state)
{
    QWidget window;
    window.resize(kWindow);
    auto* scrollView = new kit::ScrollView(&window);
    scrollView->setGeometry(QRect(QPoint(), kWindow));
    auto* grid = new kit::CollectionView;
    scrollView->setDocumentView(grid);
    auto layout = std::make_shared<kit::FlowLayout>();
    // Five tiles fit in a row: 5 * 180 + 4 * 40 = 1060 px, while six would need 1280 px, the whole
    // window before any inset. Rows are 180 + 40 = 220 px apart.
    layout->setItemSize({180, 180});
    layout->setMinimumInteritemSpacing(40);
    layout->setMinimumLineSpacing(40);
    layout->setSectionInset({40, 30, 30, 30});
    grid->setCollectionViewLayout(layout);
    grid->registerItem<Tile>(QStringLiteral("tile"));
    Tiles tiles;
    grid->setDataSource(&tiles);
    window.show();
    // The first layout and its pending events are dealt with here, so that they do not fall into
    // the scrolled frames.
    grid->layoutSubtreeIfNeeded();
    QApplication::processEvents();
    bench::runScrollFrames(state, window, kWindow, kStep, [scrollView](int offset) { scrollView->scroll({0, double(offset)}); }, gridSeconds);
    // Counts only the grid's direct children, so the picture and label inside a tile's view do not
    // add to the figure. It is taken after the scroll, while the grid still exists.
    liveItemWidgets = grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
}

// The same tile, named so that the grid screen registers it by its class.
class BenchTile : public Tile {
    Q_OBJECT
};

class BenchElement : public GridElementViewModel {
public:
    explicit BenchElement(int index) : index(index) {}
    const int index;
};

struct BenchViewModel {
    using Element = BenchElement;
};

// Runs the grid screen base over the same tiles. The using declaration makes scrollView public,
// because BM_GridScreen scrolls from outside the class.
class BenchScreen : public AbstractGridViewController<BenchViewModel, QWidget, BenchTile> {
public:
    BenchScreen() : AbstractGridViewController(std::make_shared<BenchViewModel>()) {}
    using AbstractGridViewController::scrollView;

protected:
    void setupBindings() override
    {
        AbstractGridViewController::setupBindings();
        Elements all;
        for (int i = 0; i < kTiles; ++i)
            all.push_back(std::make_shared<BenchElement>(i));
        // The source emits the complete list once, and the second call supplies the function that
        // fills a tile from its element. The subscription is tied to disposeBag and ends with it.
        items()(rx::Observable<Elements>::just(std::move(all)))(
            [](int, const std::shared_ptr<BenchElement>& element, BenchTile& tile) {
                tile.imageView()->setImage(icons()[size_t(element->index) % icons().size()]);
                tile.textField()->setStringValue(textOf(element->index));
            })
            .disposed(disposeBag);
    }
};

void BM_GridScreen(benchmark::State& state)
{
    registerCommonViewNibs();
    QWidget window;
    window.resize(kWindow);
    auto screen = std::make_shared<BenchScreen>();
    QWidget* view = screen->view();
    // The view joins the window before show(), because Qt does not show a child added to an
    // already visible window by itself.
    view->setParent(&window);
    view->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    screen->collectionView()->layoutSubtreeIfNeeded();
    QApplication::processEvents();
    bench::runScrollFrames(state, window, kWindow, kStep, [&screen](int offset) { screen->scrollView()->scroll({0, double(offset)}); }, screenSeconds);
    // Catches a run that timed frames without moving the tiles. 1000 frames of 120 px are 120000
    // px, or 545 whole rows of 220 px; at five tiles a row that is item 2725, and 25 less allows
    // five rows of slack. The first visible item must therefore be at least 2700. The figures
    // assume 220 px rows of five, so they change with the tile size, gaps or window width.
    const auto shown = screen->collectionView()->indexPathsForVisibleItems();
    // A single frame of the smoke pass scrolls less than a row.
    if (!bench::smoke() && (shown.empty() || shown.front().item < kFrames * kStep / 220 * 5 - 25))
        state.SkipWithError("the grid screen did not scroll its tiles");
}

void BM_ListViewIconMode(benchmark::State& state)
{
    QStandardItemModel model;
    for (int i = 0; i < kTiles; ++i) {
        auto* item = new QStandardItem(icons()[size_t(i) % icons().size()], textOf(i));
        item->setEditable(false);
        model.appendRow(item);
    }
    // 220 px is the collection view's 180 px tile plus its 40 px gap, which keeps the density of
    // the two views comparable.
    bench::runIconModeList(state, model, kWindow, kStep, QSize(220, 220), kPicture, listSeconds);
}

} // namespace

// The iteration count is fixed so that each view scrolls equally far; left to choose, the library
// would vary it with speed. With manual time it reports the seconds a benchmark sets itself, which
// keeps building the views out of the result.
BENCHMARK(BM_CollectionView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));
BENCHMARK(BM_ListViewIconMode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));
BENCHMARK(BM_GridScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A vector stays empty when its benchmark was filtered out on the command line, so a
    // comparison is printed only if both sides ran. The figures are in seconds and are scaled to
    // milliseconds for printing. Missing a goal shows only in the text: the exit status is 0
    // either way.
    if (!gridSeconds.empty() && !listSeconds.empty()) {
        const bench::FrameFigures grid = bench::frameFigures(gridSeconds);
        const bench::FrameFigures list = bench::frameFigures(listSeconds);
        std::printf("%d tiles, %d frames of %d px in %dx%d: collection view mean %.2f ms, p95 %.2f ms; QListView "
                    "icon mode mean %.2f ms, p95 %.2f ms; ratio mean %.2f, p95 %.2f (goal: within 2x); live item "
                    "widgets %lld\n",
                    kTiles, kFrames, kStep, kWindow.width(), kWindow.height(), grid.mean * 1e3, grid.p95 * 1e3,
                    list.mean * 1e3, list.p95 * 1e3, grid.mean / list.mean, grid.p95 / list.p95,
                    static_cast<long long>(liveItemWidgets));
    }
    if (!gridSeconds.empty() && !screenSeconds.empty()) {
        const bench::FrameFigures flow = bench::frameFigures(gridSeconds);
        const bench::FrameFigures screen = bench::frameFigures(screenSeconds);
        std::printf("grid screen base mean %.2f ms, p95 %.2f ms against the plain flow layout grid: ratio mean %.2f, "
                    "p95 %.2f (goal: within 1.3x)\n",
                    screen.mean * 1e3, screen.p95 * 1e3, screen.mean / flow.mean, screen.p95 / flow.p95);
    }
    return 0;
}

#include "BenchGrid.moc"
