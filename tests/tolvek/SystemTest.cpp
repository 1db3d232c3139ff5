/*
 * Covers what the program learns from its platform and how it treats pictures and text: version,
 * login and language strings, a colour constant, image decoding and text measuring. The decoding
 * tests check the pixel layout and colour space of the bitmap, then that oversized pictures are
 * turned down by their declared size. Headers that merely claim huge dimensions stand in for huge
 * files, so no test has to allocate one.
 */
#include "Tolvek/Color.h"
#include "Tolvek/ImageDecoding.h"
#include "Tolvek/StringMetrics.h"
#include "Tolvek/SystemInfo.h"
#include "support/PictureHeaders.h"

#include <QColorSpace>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace velora;

TEST(SystemInfo, BuildConstantsAndLoginName)
{
    EXPECT_EQ(appVersion(), VELORA_APP_VERSION);
    EXPECT_EQ(bundleName(), "Velora");
    // The expected name comes from the passwd entry of the effective user, not from environment
    // variables such as USER.
    EXPECT_EQ(userName(), QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
    EXPECT_FALSE(userName().isEmpty());
}

TEST(SystemInfo, VersionsAreWrittenAsThreeNumbers)
{
    // Parts are read as numbers, so 04 becomes 4, and missing ones are filled with 0. A suffix
    // such as -18-amd64 is cut off, and text without a number gives an empty string.
    const QList<std::pair<QString, QString>> cases{
        {"12", "12.0.0"}, {"22.04", "22.4.0"}, {"10.12.6", "10.12.6"},
        {"6.1.0-18-amd64", "6.1.0"}, {"unknown", ""}, {"", ""},
    };
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(versionTriple(version), expected) << version.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(osVersion()).hasMatch()) << osVersion().toStdString();
}

TEST(SystemInfo, PreferredLanguageJoinsTheFirstThree)
{
    const QList<std::pair<QStringList, QString>> cases{
        {{"en", "de", "fr", "ru"}, "en,de,fr"}, {{"uk"}, "uk"}, {{}, ""},
    };
    for (const auto& [languages, expected] : cases)
        EXPECT_EQ(preferredLanguage(languages), expected) << languages.join(' ').toStdString();
}

TEST(SystemInfo, UserLanguagesDropQtsExpansionsAndTheCLocale)
{
    // Expansions come after the language they belong to: en-Latn-US and en go because en-US stands
    // first, while de stays because it comes ahead of its own longer forms.
    EXPECT_EQ(userLanguages({"en-US", "en-Latn-US", "en", "de", "de-Latn-DE", "de-DE"}), (QStringList{"en-US", "de"}));
    EXPECT_EQ(userLanguages({"C"}), QStringList{});
}

TEST(Color, GoldIsOpaqueRedAndGreen)
{
    // The qualification is needed: the variable hides the function of the same name from its own
    // initializer.
    const QColor gold = velora::gold();
    EXPECT_FLOAT_EQ(gold.redF(), 1.0f);
    EXPECT_FLOAT_EQ(gold.greenF(), 0.8f);
    EXPECT_FLOAT_EQ(gold.blueF(), 0.0f);
    EXPECT_FLOAT_EQ(gold.alphaF(), 1.0f);
}

TEST(ImageDecoding, GivesAnOpaqueRgbxBitmapOffTheMainThread)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    image.setDevicePixelRatio(2.0);

    std::optional<QImage> bitmap;
    // The thread is joined before `bitmap` is read, so the two threads do not touch it at the same
    // time.
    std::thread([&] { bitmap = cgDecompressed(image); }).join();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->size(), QSize(300, 200));
    // 300 pixels at four bytes each, with no padding at the end of a row.
    EXPECT_EQ(bitmap->bytesPerLine(), 1200);
    EXPECT_EQ(bitmap->format(), QImage::Format_RGBX8888);
    EXPECT_EQ(bitmap->devicePixelRatio(), 1.0);
    EXPECT_EQ(bitmap->pixelColor(10, 10), QColor(0, 0, 255));
    // Half-transparent red drawn over the opaque black of a fresh bitmap.
    EXPECT_NEAR(bitmap->pixelColor(0, 0).red(), 128, 1);
    EXPECT_EQ(bitmap->pixelColor(0, 0).alpha(), 255);

    const auto sized = decompressed(image);
    ASSERT_TRUE(sized);
    // This variant keeps the ratio of 2 that the plain bitmap drops: 300 x 200 pixels measure 150
    // x 100.
    EXPECT_EQ(sized->deviceIndependentSize(), QSizeF(150, 100));
}

TEST(ImageDecoding, ConvertsOtherColourSpacesToSrgb)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    image.setColorSpace(QColorSpace::DisplayP3);
    const auto bitmap = cgDecompressed(image);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Display P3 is wider than sRGB, so the same red needs a higher sRGB value than the 200 it
    // started with.
    EXPECT_GT(bitmap->pixelColor(1, 1).red(), 200);
}

TEST(ImageDecoding, GivesNothingForANullImage)
{
    EXPECT_FALSE(cgDecompressed(QImage()));
    EXPECT_FALSE(decompressed(QImage()));
}

TEST(StringMetrics, MeasureOneLineAndPlaceTheRectangleAtTheOrigin)
{
    QFont font;
    font.setPointSize(13);
    const QFontMetricsF metrics(font);
    const QSizeF size = sizeWithAttributes("Favorites", font);
    EXPECT_DOUBLE_EQ(size.width(), metrics.horizontalAdvance("Favorites"));
    EXPECT_DOUBLE_EQ(size.height(), metrics.height());
    EXPECT_GT(sizeWithAttributes("Favorites and more", font).width(), size.width());

    const QRectF rect = opticalBoundingRect("Two\nlines", font);
    EXPECT_EQ(rect.topLeft(), QPointF(0, 0));
    EXPECT_GE(rect.height(), 2 * metrics.height());
}

TEST(ImageDecoding, PicturesTooLargeToDecodeAreRefusedFromTheirHeader)
{
    // The limit is global to the process and each case overwrites it, so it is restored after the
    // loop.
    const int savedLimit = QImageReader::allocationLimit();
    const auto fits = [](const QByteArray& data, int limitMegabytes) {
        QImageReader::setAllocationLimit(limitMegabytes);
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return fitsDecodingLimit(reader);
    };
    // The limit counts megabytes of 1024 x 1024 bytes: 512 x 512 x 4 fills one exactly, and one
    // more row adds 2048 bytes. The greyscale JPEG would fit at one byte a pixel but counts as 4
    // MB. A limit of 0 turns Qt's own check off, yet the huge header is still refused while the
    // small real picture passes.
    const struct {
        const char* name;
        QByteArray data;
        int limitMegabytes;
        bool fits;
    } cases[] = {
        {"exactly the limit at four bytes a pixel", test::pngClaiming(512, 512), 1, true},
        {"one row over the limit", test::pngClaiming(512, 513), 1, false},
        {"greyscale counted at four bytes a pixel", test::jpegClaiming(1024, 1024), 1, false},
        {"huge PNG header", test::pngClaiming(65535, 65535), savedLimit, false},
        {"huge JPEG header", test::jpegClaiming(65000, 65000), savedLimit, false},
        {"huge PNG header, limit switched off", test::pngClaiming(65535, 65535), 0, false},
        {"a real picture, limit switched off", test::encodedPicture(QImage(64, 48, QImage::Format_RGB32), "PNG"), 0, true},
        {"zero width", test::pngClaiming(0, 10), savedLimit, false},
        {"not a picture", "<html>not a picture</html>", savedLimit, false},
        {"nothing", {}, savedLimit, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fits(c.data, c.limitMegabytes), c.fits) << c.name;
    QImageReader::setAllocationLimit(savedLimit);
    // The refusals above come from the declared size: the headers read.
    for (const auto& [data, size] : {std::pair(test::pngClaiming(512, 513), QSize(512, 513)),
                                     std::pair(test::jpegClaiming(65000, 65000), QSize(65000, 65000))}) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&buffer).size(), size);
    }

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    const QByteArray png = test::encodedPicture(picture, "PNG");
    QTemporaryDir folder;
    const QString huge = folder.filePath(QStringLiteral("huge.png"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::pngClaiming(65535, 65535));
    // Closing flushes the header to disk before the file is read back by its path.
    file.close();
    // Image comparison includes the pixel format, and the PNG reader may pick another than the
    // source had.
    EXPECT_EQ(decodedPicture(png).convertToFormat(picture.format()), picture);
    EXPECT_TRUE(decodedPicture(test::pngClaiming(65535, 65535)).isNull());
    EXPECT_TRUE(decodedPicture(huge).isNull());
    EXPECT_TRUE(decodedPicture(folder.filePath(QStringLiteral("missing.png"))).isNull());
}
