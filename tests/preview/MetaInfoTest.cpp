/*
 * Checks the meta information of a previewed picture from its smallest parts up to the whole
 * panel. The first tests call one piece at a time: the parsing of a source text, the measuring of
 * tag chips, the arithmetic that packs chips into rows, and a chip's colours under the pointer.
 * The last test puts the real controller in a window through Panel, which supplies a virtual
 * clock, a fake router and a fake URL opener. There a model goes in through the view model, the
 * clock is advanced, and clicks come out as opened URLs or as routes.
 */
#include "Tolvek/StringMetrics.h"
#include "UI/HoverButton.h"
#include "kit/CollectionView.h"
#include "kit/Font.h"
#include "kit/LayoutAttributes.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "navigation/Route.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/preview/CollectionViewFlowLeftAlignmentLayout.h"
#include "screens/preview/ImageMetaInfoViewController.h"
#include "screens/preview/ImageMetaInfoViewModel.h"
#include "screens/preview/TagViewComponent.h"
#include "support/FakeRouter.h"
#include "support/FakeUrlOpener.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velora {
namespace {

using Source = ImageMetaInfoViewModel::Source;

TEST(MetaInfoSource, OnlyWebPagesAndBareDomainsGiveARow)
{
    // A row without a title expects no source at all, and its url is then not compared.
    const struct {
        std::optional<QString> text;
        // The title drops the "images" label wherever it stands in the host: images.example.com
        // gives example.com, and cdn.images.example.com gives cdn.example.com.
        std::optional<QString> title;
        // The address keeps the full host, path and query. A bare domain gets https in front,
        // while an http address stays http.
        QString url;
    } cases[] = {
        {std::nullopt, std::nullopt, {}},
        {QString(), std::nullopt, {}},
        {QStringLiteral("a b"), std::nullopt, {}},
        {QStringLiteral("file:///etc/passwd"), std::nullopt, {}},
        {QStringLiteral("javascript:x"), std::nullopt, {}},
        {QStringLiteral("ftp://images.example.com/x"), std::nullopt, {}},
        {QStringLiteral("example.com"), QStringLiteral("example.com"), QStringLiteral("https://example.com")},
        {ImageMetaInfoViewModel::Domains::unsplash, QStringLiteral("unsplash.com"), QStringLiteral("https://unsplash.com")},
        {QStringLiteral("https://images.example.com/p?q=1"), QStringLiteral("example.com"), QStringLiteral("https://images.example.com/p?q=1")},
        {QStringLiteral("http://cdn.images.example.com"), QStringLiteral("cdn.example.com"), QStringLiteral("http://cdn.images.example.com")},
        // Qt keeps hosts in lower case.
        {QStringLiteral("https://IMAGES.Example.com/x"), QStringLiteral("example.com"), QStringLiteral("https://images.example.com/x")},
    };
    for (const auto& each : cases) {
        const auto source = Source::make(each.text);
        // Failures name the input. A missing text has no string to print, so it appears as
        // "(none)".
        const std::string label = each.text.value_or(QStringLiteral("(none)")).toStdString();
        // An assertion here ends the test on a mismatch, so past the check below both the source
        // and the expected title are known to exist.
        ASSERT_EQ(source.has_value(), each.title.has_value()) << label;
        if (!source)
            continue;
        EXPECT_EQ(source->title, each.title) << label;
        // Must hold before the next line dereferences the URL.
        ASSERT_TRUE(source->url) << label;
        EXPECT_EQ(source->url->toString(), each.url) << label;
    }
}

TEST(TagChips, ChipsAreTheirTextInTwelvePointMediumPlusMargins)
{
    // No tags give an empty list, not one empty chip.
    EXPECT_TRUE(ImageMetaInfoViewController::components({}).empty());
    // The expected sizes are measured with this font, so they match only while the controller
    // measures with the same size and weight.
    const QFont font = kit::systemFont(12, kit::FontWeight::Medium);
    const auto chips = ImageMetaInfoViewController::components({QStringLiteral("sea"), QStringLiteral("northern lights")});
    ASSERT_EQ(chips.size(), 2u);
    for (const auto& [tag, size] : chips) {
        // The chip adds 20 to the width and 6 to the height of the bare text. If the text measures
        // 30 by 15, the chip is 50 by 21.
        const QSizeF text = sizeWithAttributes(tag, font);
        EXPECT_DOUBLE_EQ(size.width(), text.width() + 20) << tag.toStdString();
        EXPECT_DOUBLE_EQ(size.height(), text.height() + 6) << tag.toStdString();
    }
    // Guards the measuring itself: if both texts measured the same, the sums above would still
    // agree. It also relies on chips keeping the order of the tags.
    EXPECT_LT(chips[0].second.width(), chips[1].second.width());
}

TEST(LeftAlignmentLayout, EveryRowStartsAtTheInsetWithTheItemSpacing)
{
    // Turns plain rectangles into layout attributes, all in section 0, with the item number equal
    // to the position in the list.
    const auto frames = [](std::vector<QRectF> rects) {
        std::vector<kit::LayoutAttributes> attributes;
        for (int i = 0; i < int(rects.size()); ++i)
            attributes.push_back(kit::LayoutAttributes::forItem(kit::IndexPath{0, i}, rects[std::size_t(i)]));
        return attributes;
    };
    const struct {
        const char* name;
        std::vector<QRectF> in;
        // Expected left edges, one for each rectangle. Each is the previous left edge plus that
        // chip's width plus 6, starting from 20. For the spread line that is 20, then 20 + 50 + 6
        // = 76, then 76 + 30 + 6 = 112. In the second of two lines the count starts again: 20,
        // then 20 + 40 + 6 = 66.
        std::vector<double> x;
    } cases[] = {
        {"empty", {}, {}},
        {"one chip", {QRectF(140, 0, 50, 20)}, {20}},
        {"spread line", {QRectF(20, 0, 50, 20), QRectF(150, 0, 30, 20), QRectF(300, 0, 40, 20)}, {20, 76, 112}},
        {"two lines", {QRectF(20, 0, 50, 20), QRectF(200, 0, 60, 20), QRectF(90, 26, 40, 20), QRectF(250, 26, 10, 20)},
         {20, 76, 20, 66}},
        // Exact compare: a half point lower starts a new row.
        {"uneven y", {QRectF(20, 0, 50, 20), QRectF(200, 0.5, 60, 20)}, {20, 20}},
    };
    for (const auto& each : cases) {
        auto attributes = frames(each.in);
        // Works on the list in place, with 20 as the left inset and 6 as the gap between items.
        CollectionViewFlowLeftAlignmentLayout::alignLeft(attributes, 20, 6);
        ASSERT_EQ(attributes.size(), each.x.size()) << each.name;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            EXPECT_DOUBLE_EQ(attributes[i].frame.x(), each.x[i]) << each.name << " " << i;
            // Rows are told apart by y, so alignment may move a chip sideways but must leave its y
            // and size exactly as they came in.
            EXPECT_EQ(attributes[i].frame.y(), each.in[i].y()) << each.name << " " << i;
            EXPECT_EQ(attributes[i].frame.size(), each.in[i].size()) << each.name << " " << i;
        }
    }
    // A layout built with defaults carries the same 20 and 6 that were passed by hand above.
    const CollectionViewFlowLeftAlignmentLayout layout;
    EXPECT_EQ(layout.sectionInset(), (kit::EdgeInsets{0, 20, 18, 20}));
    EXPECT_EQ(layout.minimumInteritemSpacing(), 6);
    EXPECT_EQ(layout.minimumLineSpacing(), 6);
}

TEST(TagChips, PointerEventsColourTheChipAndReuseEmptiesOnlyTheText)
{
    TagViewComponent chip;
    // The result is dropped: the call is made for its effect on the chip, ahead of the first use
    // of its text field.
    chip.view();
    chip.textField()->setStringValue(QStringLiteral("sea"));
    chip.highlight(MouseEvent::in);
    EXPECT_EQ(chip.textField()->textColor(), QColor(Qt::white));
    EXPECT_EQ(*chip.background()->backgroundColor(), QColor(0x00, 0x76, 0xff));
    // Moving inside the chip keeps the colour that entering gave it.
    chip.highlight(MouseEvent::move);
    EXPECT_EQ(*chip.background()->backgroundColor(), QColor(0x00, 0x76, 0xff));
    // Reuse clears the text but leaves the highlight, which stays until an out event arrives.
    chip.prepareForReuse();
    EXPECT_EQ(chip.textField()->stringValue(), "");
    EXPECT_EQ(*chip.background()->backgroundColor(), QColor(0x00, 0x76, 0xff));
    chip.highlight(MouseEvent::out);
    EXPECT_EQ(chip.textField()->textColor(), QColor(0x29, 0x2e, 0x33));
    // The alpha is cut down to a whole number, not rounded: 0.1 * 255 is 25.5, so 25 is expected.
    EXPECT_EQ(chip.background()->backgroundColor()->alpha(), int(0.1 * 255));
}

// Member order matters here. The scheduler scope and the fake opener are in place before the
// controller is built, and the subscriptions in the bag are dropped before the routes they write
// to are destroyed.
struct Panel {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    // The workspace is shared by the whole process, so the opener that was replaced is kept and
    // put back in the destructor. Otherwise later tests would go on using this fake.
    std::shared_ptr<kit::UrlOpener> previous = kit::Workspace::shared().setUrlOpener(opener);
    std::shared_ptr<ImageMetaInfoViewController> controller = std::make_shared<ImageMetaInfoViewController>(router);
    kit::Window window{QRect(0, 0, 400, 300)};
    std::vector<Route> routes;
    rx::DisposeBag bag;

    Panel()
    {
        // The subscription captures this, so a Panel has to stay where it was built.
        router->nextRequests().subscribe([this](const Route& route) { routes.push_back(route); }).disposed(bag);
        window.setContentViewController(controller);
        window.show();
    }
    ~Panel() { kit::Workspace::shared().setUrlOpener(previous); }
    // Gives null when no child has both this object name and this type. Most callers use the
    // result directly, so a renamed widget ends in a crash and not in a failed check.
    template<class T>
    T* find(const char* name) const { return controller->view()->findChild<T*>(QString::fromLatin1(name)); }
    // Time on the test scheduler stands still until it is advanced, so the step of 1 ms lets work
    // queued by the new model run before the test looks at the views.
    void show(ImageMetaInfoViewModel model)
    {
        controller->viewModel().onNext(std::move(model));
        scheduler->advanceBy(1ms);
    }
};

TEST(MetaInfoPanel, ShowsAuthorSourceAndTagsOfTheLatestModel)
{
    Panel panel;
    // With no model yet, a click on the author must open nothing.
    QTest::mouseClick(panel.find<HoverButton>("authorButton"), Qt::LeftButton);
    panel.scheduler->advanceBy(1ms);
    EXPECT_TRUE(panel.opener->opened.isEmpty());

    panel.show(ImageMetaInfoViewModel(ImageMetaInfoViewModel::Author{QStringLiteral("Velora Sample"), QUrl(QStringLiteral("https://example.com/a"))},
                                      Source::make(QStringLiteral("example.com")), {QStringLiteral("sea"), QStringLiteral("sky")}));
    // The button titles carry two spaces on each side as part of the text.
    EXPECT_EQ(panel.find<HoverButton>("authorButton")->text(), "  Velora Sample  ");
    EXPECT_EQ(panel.find<HoverButton>("sourceButton")->text(), "  example.com  ");
    EXPECT_FALSE(panel.find<QWidget>("topContainer")->isHidden());
    EXPECT_FALSE(panel.find<QWidget>("bottomContainer")->isHidden());
    auto* tags = panel.find<kit::CollectionView>("tagsCollectionView");
    EXPECT_EQ(tags->numberOfItems(0), 2);

    QTest::mouseClick(panel.find<HoverButton>("sourceButton"), Qt::LeftButton);
    QTest::mouseClick(panel.find<HoverButton>("authorButton"), Qt::LeftButton);
    panel.scheduler->advanceBy(1ms);
    EXPECT_EQ(panel.opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com")), QUrl(QStringLiteral("https://example.com/a"))}));

    // Item 1 is the second tag, "sky", which the route below must carry.
    auto chip = tags->item(kit::IndexPath{0, 1});
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip->view(), Qt::LeftButton, {}, chip->view()->rect().center());
    panel.scheduler->advanceBy(1ms);
    EXPECT_EQ(panel.routes, (std::vector<Route>{Route::search(QStringLiteral("sky"), true)}));
    // Checked before indexing. The fields are then read one by one, so the result does not rest on
    // what the equality of routes compares.
    ASSERT_EQ(panel.routes.size(), 1u);
    EXPECT_TRUE(panel.routes[0].addToSearchField);
    EXPECT_EQ(panel.routes[0].query, "sky");
    // A click acts like a button press and leaves no lasting selection.
    EXPECT_FALSE(chip->isSelected());

    // "a b" makes no source, as the first test shows, so this model has neither author, source nor
    // tags. Both containers must hide and the old chips must go, which shows that nothing of the
    // earlier model is kept.
    panel.show(ImageMetaInfoViewModel(std::nullopt, Source::make(QStringLiteral("a b")), {}));
    EXPECT_TRUE(panel.find<QWidget>("topContainer")->isHidden());
    EXPECT_TRUE(panel.find<QWidget>("bottomContainer")->isHidden());
    EXPECT_EQ(tags->numberOfItems(0), 0);
}

} // namespace
} // namespace velora
