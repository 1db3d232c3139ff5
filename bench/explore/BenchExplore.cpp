// The Explore tab holding 500 collections and a collection screen of 300 images, each in a
// 1280 x 800 window scrolled down by 120-px steps with every frame rendered offscreen, against a
// QListView in icon mode holding as many entries, scrolled and rendered the same way.
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/CommonViewNibs.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/ScrollView.h"
#include "rx/qt/MainScheduler.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/explore/ExploreViewModel.h"
#include "support/FakeQueueService.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"

#include "ScrollFrames.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace velora;

constexpr int kCollections = 500;
constexpr int kImages = 300;
constexpr int kStep = 120;
const QSize kWindow(1280, 800);

std::vector<double> exploreSeconds, exploreListSeconds, collectionSeconds, collectionListSeconds;

ExploreServices services(const std::shared_ptr<test::FakeRepository>& repository)
{
    return ExploreServices{repository, std::make_shared<test::FakeReachability>(false), std::make_shared<test::FakeRouter>(),
                           nullptr, nullptr, std::make_shared<test::FakeQueueService>(), nullptr, nullptr, nullptr};
}

PreviewSegment preview(int i)
{
    return PreviewSegment(QStringLiteral("c%1").arg(i), QStringLiteral("Collection %1").arg(i), std::nullopt,
                          SegmentType::collection);
}

kit::ScrollView* enclosing(kit::CollectionView* view)
{
    return view ? view->enclosingScrollView() : nullptr;
}

void BM_ExploreTab(benchmark::State& state)
{
    auto repository = std::make_shared<test::FakeRepository>();
    auto model = std::make_shared<ExploreViewModel>(services(repository));
    auto controller = std::make_shared<ExploreViewController>(model);
    QWidget window;
    window.resize(kWindow);
    controller->view()->setParent(&window);
    controller->view()->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    std::vector<PreviewSegment> all;
    for (int i = 0; i < kCollections; ++i)
        all.push_back(preview(i));
    repository->sectionEvents.onNext(rx::Event<std::vector<Section>>::next(
        {Section(QStringLiteral("f"), Section::Style::carousel, QStringLiteral("Featured"), std::nullopt, std::nullopt,
                 std::nullopt, {preview(0), preview(1), preview(2)}),
         Section(QStringLiteral("a"), Section::Style::grid, QStringLiteral("All collections"), std::nullopt, std::nullopt,
                 std::nullopt, all)}));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    controller->collectionView()->layoutSubtreeIfNeeded();
    auto* scroll = enclosing(controller->collectionView());
    bench::runScrollFrames(state, window, kWindow, kStep, [scroll](int offset) { scroll->scroll({0, double(offset)}); }, exploreSeconds);
}

void BM_CollectionScreen(benchmark::State& state)
{
    auto repository = std::make_shared<test::FakeRepository>();
    auto model = std::make_shared<CollectionViewModel>(QStringLiteral("c"), services(repository));
    auto controller = std::make_shared<CollectionViewController>(model);
    QWidget window;
    window.resize(kWindow);
    controller->view()->setParent(&window);
    controller->view()->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    std::vector<Image> images;
    for (int i = 0; i < kImages; ++i)
        images.emplace_back(QStringLiteral("img%1").arg(i), QMap<Image::Kind, QUrl>{}, Image::Palette{});
    // With a slug, as catalogue collections have: the cells' share buttons are on.
    repository->collectionEvents.onNext(rx::Event<Collection>::next(Collection(
        PreviewSegment(QStringLiteral("c"), QStringLiteral("Collection"), QStringLiteral("collection"), SegmentType::collection),
        images)));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    controller->collectionView()->layoutSubtreeIfNeeded();
    auto* scroll = enclosing(controller->collectionView());
    bench::runScrollFrames(state, window, kWindow, kStep, [scroll](int offset) { scroll->scroll({0, double(offset)}); }, collectionSeconds);
}

// The reference: a list in icon mode with `count` titled entries.
void runList(benchmark::State& state, int count, QSize grid, std::vector<double>& seconds)
{
    QStandardItemModel model;
    QPixmap blank(160, 120);
    blank.fill(QColor(0xdd, 0xe3, 0xea));
    for (int i = 0; i < count; ++i) {
        auto* item = new QStandardItem(QIcon(blank), QStringLiteral("Collection %1").arg(i));
        item->setEditable(false);
        model.appendRow(item);
    }
    bench::runIconModeList(state, model, kWindow, kStep, grid, QSize(160, 120), seconds);
}

void BM_ExploreList(benchmark::State& state) { runList(state, kCollections, QSize(220, 220), exploreListSeconds); }
void BM_CollectionList(benchmark::State& state) { runList(state, kImages, QSize(220, 160), collectionListSeconds); }

} // namespace

// The grid of 500 is about 125 rows of 220 px, the collection's 300 about 75 rows of 160 px.
BENCHMARK(BM_ExploreTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(220);
BENCHMARK(BM_ExploreList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(220);
BENCHMARK(BM_CollectionScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_CollectionList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    startRivulo();
    startCompendo();
    registerCommonViewNibs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double explore = bench::frameFigures(exploreSeconds).mean;
    const double exploreList = bench::frameFigures(exploreListSeconds).mean;
    const double collection = bench::frameFigures(collectionSeconds).mean;
    const double collectionList = bench::frameFigures(collectionListSeconds).mean;
    std::printf("Explore tab of %d collections: mean %.2f ms a frame against QListView icon mode %.2f ms: ratio %.2f "
                "(goal: within 2x)\n",
                kCollections, explore * 1e3, exploreList * 1e3, explore / exploreList);
    std::printf("Collection screen of %d images: mean %.2f ms a frame against QListView icon mode %.2f ms: ratio %.2f "
                "(goal: within 2x)\n",
                kImages, collection * 1e3, collectionList * 1e3, collection / collectionList);
    return 0;
}
