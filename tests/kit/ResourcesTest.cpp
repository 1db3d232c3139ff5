/*
 * Checks the lookups that turn names and text into images, colours, fonts, strings and rich text,
 * and what they give for input they cannot resolve: a null icon, an empty optional or the key
 * itself. The tests share no state, so they can run in any order. Some names climb out of their
 * own folder with "..", and these must find nothing.
 */
#include "kit/AttributedString.h"
#include "kit/Color.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/RichText.h"
#include "Printers.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

TEST(Resources, ImagesByNameWithTheirDenseVariants)
{
    EXPECT_FALSE(imageNamed(QStringLiteral("Back")).isNull());
    EXPECT_TRUE(imageNamed(QStringLiteral("NoSuchImage")).isNull());
    // The RollIntro text does have a picture called Roll, so a null icon here means that a name
    // cannot climb out of the image folder.
    EXPECT_TRUE(imageNamed(QStringLiteral("../text/RollIntro.rtfd/Roll")).isNull());

    const QIcon icon = imageNamed(QStringLiteral("StatusBarIcon"));
    // size() counts device pixels: 18 points are 18 pixels at ratio 1 and 36 at ratio 2.
    EXPECT_EQ(icon.pixmap(QSize(18, 18), 1.0).size(), QSize(18, 18));
    EXPECT_EQ(icon.pixmap(QSize(18, 18), 2.0).size(), QSize(36, 36));
}

TEST(Resources, ATintedStencilKeepsItsShapeInTheNewColour)
{
    QPixmap stencil(8, 8);
    stencil.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into an icon.
        QPainter painter(&stencil);
        painter.fillRect(0, 0, 4, 8, Qt::black);
    }
    const QImage drawn = tinted(QIcon(stencil), QColor(255, 0, 0)).pixmap(QSize(8, 8)).toImage();
    // Column 1 lies in the painted left half (0 to 3), column 6 in the clear right half.
    EXPECT_EQ(QColor(drawn.pixel(1, 4)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(drawn.pixel(6, 4)), 0);
    EXPECT_TRUE(tinted(QIcon(), Qt::red).isNull());
}

TEST(Resources, ColoursFromHexTextOrNone)
{
    const auto orange = colorFromHex(QStringLiteral("#ff8000"), 0.5);
    ASSERT_TRUE(orange);
    EXPECT_EQ(orange->rgb(), qRgb(255, 128, 0));
    // QColor keeps alpha as an integer, so 0.5 does not come back exactly.
    EXPECT_NEAR(orange->alphaF(), 0.5, 0.01);
    EXPECT_EQ(colorFromHex(QStringLiteral("1A2B3C"))->rgb(), qRgb(0x1a, 0x2b, 0x3c));
    EXPECT_EQ(colorFromHex(QStringLiteral("0x1a2b3c"))->rgb(), qRgb(0x1a, 0x2b, 0x3c));
    // The last three have six characters after the #, as a good colour has, but start with a sign
    // or a space. Number parsers may accept those, so a check of the length alone would let them
    // through.
    for (const char* bad : {"", "#ff80", "#ff80001", "zzzzzz", "#+12345", "#-12345", "# 12345"})
        EXPECT_FALSE(colorFromHex(QString::fromLatin1(bad))) << bad;
}

TEST(Resources, SystemFontsArePixelSizedDejaVu)
{
    const QFont regular = systemFont(15);
    // pixelSize() is -1 for a font sized in points, so this also checks the unit.
    EXPECT_EQ(regular.pixelSize(), 15);
    // QFontInfo tells the font that was matched, not the one asked for, so the family has to be
    // available where the test runs.
    EXPECT_EQ(QFontInfo(regular).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(boldSystemFont(13).weight(), QFont::Bold);
    EXPECT_EQ(systemFont(12, FontWeight::Semibold).weight(), QFont::DemiBold);
}

TEST(Resources, LocalizedFallsBackToTheKeyAndFormatsNothing)
{
    EXPECT_EQ(localized(QStringLiteral("Share")), QStringLiteral("Share"));
    // The placeholder comes back untouched; filling it in is left to the caller.
    EXPECT_EQ(localized(QStringLiteral("%lid pictures")), QStringLiteral("%lid pictures"));
}

TEST(Resources, RichTextLoadsOnlyFromTheResources)
{
    const auto intro = richTextResource(QStringLiteral("RollIntro.rtfd"));
    ASSERT_TRUE(intro);
    EXPECT_TRUE(intro->string().contains(QStringLiteral("Your Roll")));
    EXPECT_TRUE(intro->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("Roll.svg"))).isValid());
    EXPECT_FALSE(richTextResource(QStringLiteral("NoSuchText")));
    EXPECT_FALSE(richTextResource(QStringLiteral("../images/Back")));

    // An image named by a local path is not read, whatever the text says.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outside.png"));
    // Only the file's existence as an image matters, so its pixels are not set.
    QImage(4, 4, QImage::Format_ARGB32).save(path);
    const QUrl outside = QUrl::fromLocalFile(path);
    const auto text = AttributedString::html(QStringLiteral("<img src=\"%1\"/>").arg(outside.toString()),
                                             QUrl(QStringLiteral("qrc:/text/")));
    EXPECT_FALSE(text.document()->resource(QTextDocument::ImageResource, outside).isValid());
    const auto unbased = AttributedString::html(QStringLiteral("<img src=\"%1\"/>").arg(path));
    EXPECT_FALSE(unbased.document()->resource(QTextDocument::ImageResource, QUrl(path)).isValid());
}

} // namespace
