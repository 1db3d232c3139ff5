/*
 * Checks how image requests are derived and keyed, and what their processors draw, with no server
 * or manager involved. with() returns a changed request and leaves the old one as it was, so tests
 * chain calls and compare kind, size, processors and cache key at the end. The processor tests
 * obtain the resize step from a sized request, run it on striped pictures and sample single
 * pixels. Sample points lie away from colour borders, where scaling blends neighbours, or check
 * opacity alone.
 */
#include "FotrelSupport.h"

#include "Fotrel/BundleImageRequest.h"
#include "Fotrel/CircularMaskProcessor.h"
#include "Fotrel/NetworkImageRequest.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;

namespace {

const QUrl kOriginal(QStringLiteral("https://cdn.example/img-1/original.jpg"));
const QUrl kMedium(QStringLiteral("https://cdn.example/img-1/medium.jpg"));

// Has no small or large URL; tests that pick those kinds look only at the kind.
Image pictureWithUrls()
{
    return catalogueImage(QStringLiteral("img-1"), {{Image::Kind::original, kOriginal}, {Image::Kind::medium, kMedium}});
}

std::shared_ptr<const NetworkImageRequest> asNetwork(const ImageRequestPtr& request)
{
    auto network = std::dynamic_pointer_cast<const NetworkImageRequest>(request);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(network);
    return network;
}

ImageProcessorPtr resizer(QSizeF size, FillMode mode)
{
    // Takes the first processor, which is the resize as long as with() keeps it in front. The size
    // must be a bounded one, since an original size adds no processor.
    return asNetwork(NetworkImageRequest(pictureWithUrls()).with(Size::bounded(size, mode)))->processors().front();
}

QStringList keysOf(const NetworkImageRequest& request)
{
    QStringList keys;
    for (const auto& processor : request.processors())
        keys << processor->cacheKey();
    return keys;
}

} // namespace

TEST(ImageRequestTest, BoundedSizesPickTheSizeClassByArea)
{
    struct Case {
        QSizeF size;
        Image::Kind kind;
    };
    // The pairs sit on either side of the limits: 800 x 720 is 576,000 and still medium, 800 x 721
    // is 576,800 and large; 200 x 200 is 40,000 and still small, 201 x 200 is 40,200 and medium.
    const Case cases[] = {
        {{800, 721}, Image::Kind::large},  {{800, 720}, Image::Kind::medium}, {{201, 200}, Image::Kind::medium},
        {{200, 200}, Image::Kind::small},  {{0, 0}, Image::Kind::small},      {{3840, 2160}, Image::Kind::large},
    };
    const NetworkImageRequest request(pictureWithUrls());
    for (const auto& [size, kind] : cases)
        EXPECT_EQ(asNetwork(request.with(Size::bounded(size, FillMode::aspectFill)))->kind(), kind)
            << size.width() << "x" << size.height();

    // Going back to the original size must undo both effects of the bounded one, the size class
    // and the resize step.
    const auto original = asNetwork(asNetwork(request.with(Size::bounded({800, 721}, FillMode::stretch)))->with(Size::original()));
    EXPECT_EQ(original->kind(), Image::Kind::original);
    EXPECT_TRUE(original->size().isOriginal());
    EXPECT_TRUE(original->processors().empty());
}

TEST(ImageRequestTest, WithKeepsOneResizeInFrontOfTheOtherProcessors)
{
    const NetworkImageRequest plain(pictureWithUrls());
    EXPECT_TRUE(plain.size().isOriginal());
    EXPECT_EQ(plain.kind(), Image::Kind::original);
    EXPECT_EQ(plain.cacheKey(), kOriginal.toString());

    const auto circled = plain.with(std::make_shared<CircularMaskProcessor>());
    // The mask is added first and two resizes follow. The second resize replaces the first, and it
    // goes in front of the mask, so the mask is cut from the picture at its final size.
    const auto sized = asNetwork(circled->with(Size::bounded({100, 100}, FillMode::aspectFit))
                                     ->with(Size::bounded({400, 300}, FillMode::aspectFill)));
    EXPECT_EQ(keysOf(*sized), QStringList({"resized-(400.0, 300.0)-aspectFill", "circled"}));
    // The key is the URL of the chosen kind followed by the processor keys in order. At 400 x 300
    // the area is 120,000, which selects the medium URL.
    EXPECT_EQ(sized->cacheKey(), kMedium.toString() + "resized-(400.0, 300.0)-aspectFill" + "circled");

    // Choosing a kind drops the resize but keeps the mask. size() still reports the earlier
    // bounds, although no processor applies them any more.
    const auto rekinded = asNetwork(sized->with(Image::Kind::original));
    EXPECT_EQ(keysOf(*rekinded), QStringList{"circled"});
    EXPECT_EQ(rekinded->size(), Size::bounded({400, 300}, FillMode::aspectFill));
    EXPECT_EQ(rekinded->cacheKey(), kOriginal.toString() + "circled");

    // Pins the number format within the key: whole numbers keep a ".0", and fractions are written
    // out.
    EXPECT_EQ(keysOf(*asNetwork(plain.with(Size::bounded({400.5, 0.25}, FillMode::stretch)))),
              QStringList{"resized-(400.5, 0.25)-stretch"});
}

TEST(ImageRequestTest, RequestsWithoutAUrlStillDifferByImageAndKind)
{
    const auto a = NetworkImageRequest(catalogueImage(QStringLiteral("a"), {})).with(Size::bounded({400, 300}, FillMode::aspectFill));
    const auto b = NetworkImageRequest(catalogueImage(QStringLiteral("b"), {})).with(Size::bounded({400, 300}, FillMode::aspectFill));
    // The last step picks the kind anew from the size, so the detour through small leaves no
    // trace.
    const auto aSmall = a->with(Image::Kind::small)->with(Size::bounded({400, 300}, FillMode::aspectFill));
    const auto none = NetworkImageRequest(std::nullopt).with(Size::bounded({400, 300}, FillMode::aspectFill));
    EXPECT_FALSE(*a == *b);
    EXPECT_FALSE(*a == *none);
    EXPECT_TRUE(*a == *aSmall->with(Image::Kind::medium)->with(Size::bounded({400, 300}, FillMode::aspectFill)));
    EXPECT_TRUE(a->cacheKey().contains(QStringLiteral("a/medium")));
    // An id cannot pose as another id with a different size class.
    EXPECT_NE(NetworkImageRequest(catalogueImage(QStringLiteral("x/medium"), {})).with(Image::Kind::small)->cacheKey(),
              NetworkImageRequest(catalogueImage(QStringLiteral("x"), {})).with(Image::Kind::medium)->cacheKey());
}

TEST(ImageRequestTest, BundleRequestsIgnoreEveryChange)
{
    const BundleImageRequest request(QStringLiteral("Back"));
    EXPECT_EQ(request.cacheKey(), "BundleImageRequestBack");
    for (const auto& changed : {request.with(Size::bounded({10, 10}, FillMode::stretch)), request.with(Image::Kind::large),
                                request.with(std::make_shared<CircularMaskProcessor>())})
        EXPECT_TRUE(*changed == request);
    EXPECT_FALSE(request == BundleImageRequest(QStringLiteral("Other")));
}

TEST(ImageRequestTest, FillModeTexts)
{
    for (auto mode : {FillMode::stretch, FillMode::aspectFit, FillMode::aspectFill})
        EXPECT_EQ(fillModeFromString(toString(mode)), mode);
    // The text is matched with its case: "aspectFill" is known, "AspectFill" is not.
    EXPECT_EQ(fillModeFromString(QStringLiteral("AspectFill")), std::nullopt);
}

TEST(ImageProcessorTest, ResizeDrawsThePictureByFillMode)
{
    // A 400 x 200 picture in four stripes, resized into 100 x 100.
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow), none(Qt::transparent);
    const QImage source = stripes(400, 200, {red, green, blue, yellow});
    struct Case {
        FillMode mode;
        // Colours along the middle row at x = 12, 37, 62, 87, then down the middle column at
        // y = 12 and y = 87.
        std::vector<QColor> row;
        QColor top;
        QColor bottom;
    };
    const Case cases[] = {
        // 100 x 50 at (0, 25): bands above and below.
        {FillMode::aspectFit, {red, green, blue, yellow}, none, none},
        // 200 x 100 at (-50, 0): the outer stripes are cut off.
        {FillMode::aspectFill, {green, green, blue, blue}, green, green},
        // 100 x 100 at (0, 0).
        {FillMode::stretch, {red, green, blue, yellow}, green, green},
    };
    for (const auto& [mode, row, top, bottom] : cases) {
        const QImage result = resizer({100, 100}, mode)->process(source);
        ASSERT_EQ(result.size(), QSize(100, 100)) << toString(mode).toStdString();
        // Samples at 12, 37, 62 and 87 fall in the middle of four bands of 25 pixels. When
        // filling, the stripes are 50 wide and start at -50, so green covers 0 to 49 and blue 50
        // to 99, which gives green twice and then blue twice.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(result.pixelColor(12 + 25 * i, 50), row[i]) << toString(mode).toStdString() << " x " << 12 + 25 * i;
        EXPECT_EQ(result.pixelColor(37, 12), top) << toString(mode).toStdString();
        EXPECT_EQ(result.pixelColor(37, 87), bottom) << toString(mode).toStdString();
    }
    const QImage fitted = resizer({100, 100}, FillMode::aspectFit)->process(source);
    // The fitted picture is 50 high and starts at 25, so it covers rows 25 to 74; rows 24 and 75
    // are the first ones outside. Column 50 is where green meets blue, so inside the picture only
    // the opacity is checked.
    EXPECT_EQ(fitted.pixelColor(50, 24), none);
    EXPECT_EQ(fitted.pixelColor(50, 25).alpha(), 255);
    EXPECT_EQ(fitted.pixelColor(50, 74).alpha(), 255);
    EXPECT_EQ(fitted.pixelColor(50, 75), none);
}

// Filled into 400 x 300, only the middle of a long strip shows: its green and blue blocks meet
// at the centre of the box, blended over one source pixel's width on either side.
TEST(ImageProcessorTest, AspectFillOfALongStripShowsItsMiddle)
{
    const std::vector<QColor> blocks{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // Turns left to right into top to bottom, so the tall strips have the same order of colours
    // downwards.
    const QTransform upright = QTransform().rotate(90);
    const struct {
        const char* name;
        QImage source;
        bool wide;
        // The box's short side over the strip's, rounded up: 300 / 8 = 37.5 gives 38 and 300 / 2
        // gives 150 for wide strips; 400 / 8 gives 50 for tall ones.
        int pixel;  // one source pixel on the box
    } cases[] = {
        {"8000 x 8", stripes(8000, 8, blocks), true, 38},
        {"8000 x 8 with a palette", stripes(8000, 8, blocks).convertToFormat(QImage::Format_Indexed8), true, 38},
        {"20000 x 4", stripes(20000, 4, blocks), true, 75},
        {"8 x 8000", stripes(8000, 8, blocks).transformed(upright), false, 50},
        {"4 x 20000", stripes(20000, 4, blocks).transformed(upright), false, 100},
        // Scaled whole, it would be wider than any image can be.
        {"1000000 x 2", stripes(1000000, 2, blocks), true, 150},
    };
    for (const auto& c : cases) {
        const QImage result = resizer({400, 300}, FillMode::aspectFill)->process(c.source);
        ASSERT_EQ(result.size(), QSize(400, 300)) << c.name;
        const int middle = c.wide ? 200 : 150;
        const int end = c.wide ? 399 : 299;
        // One pixel more than the blended zone. For 8000 x 8 the samples next to the centre are at
        // 200 - 39 = 161 and 239.
        const int blend = c.pixel + 1;
        for (const int across : {0, 1, 2}) {
            const auto at = [&](int along) {
                // Samples three lines along the strip: rows 0, 149 and 298 for a wide one, columns
                // 0, 199 and 398 for a tall one.
                return c.wide ? result.pixelColor(along, across * 149) : result.pixelColor(across * 199, along);
            };
            for (const int along : {0, middle - blend})
                EXPECT_EQ(at(along), QColor(Qt::green)) << c.name << " at " << along << ", " << across;
            for (const int along : {middle + blend, end})
                EXPECT_EQ(at(along), QColor(Qt::blue)) << c.name << " at " << along << ", " << across;
        }
    }
}

TEST(ImageProcessorTest, ResizeEdges)
{
    EXPECT_TRUE(resizer({100, 100}, FillMode::aspectFill)->process(QImage()).isNull());

    const QImage source = stripes(40, 20, {Qt::red, Qt::blue});
    // A side of 0 takes the length of the source, so 0 x 0 leaves the picture unchanged and 0 x 10
    // turns 40 x 20 into 40 x 10.
    const QImage same = resizer({0, 0}, FillMode::aspectFill)->process(source);
    EXPECT_EQ(same.size(), source.size());
    EXPECT_EQ(same.convertToFormat(source.format()), source);
    EXPECT_EQ(resizer({0, 10}, FillMode::stretch)->process(source).size(), QSize(40, 10));
}

TEST(ImageProcessorTest, CircularMaskKeepsTheInscribedEllipse)
{
    const QImage source = stripes(200, 100, {Qt::red, Qt::blue});
    const QImage result = CircularMaskProcessor().process(source);
    ASSERT_EQ(result.size(), source.size());
    // The ellipse has its centre at (100, 50) and half axes of 100 and 50. The point (20, 10) lies
    // inside the picture but outside the curve: 0.8² + 0.8² = 1.28, more than 1.
    for (QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99), QPoint(20, 10)})
        EXPECT_EQ(result.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(result.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(result.pixelColor(150, 50), QColor(Qt::blue));
    EXPECT_EQ(result.pixelColor(100, 2).alpha(), 255) << "the ellipse reaches the top edge";
    // A circle of radius 50 about the centre would leave this point transparent, so it shows that
    // the mask follows the picture's full width.
    EXPECT_EQ(result.pixelColor(2, 50).alpha(), 255) << "and the left edge";
    EXPECT_TRUE(CircularMaskProcessor().process(QImage()).isNull());
}
