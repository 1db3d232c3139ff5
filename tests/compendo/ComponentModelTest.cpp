/*
 * Checks ComponentModel as a plain value: which image request each constructor makes, how palette
 * strings turn into colours, when two models are equal and which text colour they choose. No
 * picture is ever loaded; requests are inspected but not run, and the manager matters only by its
 * identity. Most checks are tables of cases whose names are traced, so a failure tells which row
 * broke.
 */
#include "Compendo/ComponentModel.h"
#include "Fotrel/BundleImageRequest.h"
#include "Fotrel/Fotrel.h"
#include "Fotrel/NetworkImageRequest.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// Its stream completes without an image, which is enough because these tests only pass the manager
// around and compare it.
struct NoPictures final : Fotrel {
    rx::Observable<QImage> run(const ImageRequestPtr&) const override { return rx::Observable<QImage>::empty(); }
};

// The palette strings go in unparsed, so a case can hand over malformed or empty ones.
Image picture(const QString& dominant, const QString& bottom)
{
    return Image(QStringLiteral("img-1"), {{Image::Kind::original, QUrl(QStringLiteral("http://127.0.0.1/p.jpg"))}},
                 Image::Palette{dominant, bottom});
}

} // namespace

TEST(ComponentModel, FromACataloguePictureTheColoursComeFromItsPalette)
{
    const auto manager = std::make_shared<NoPictures>();
    struct Case {
        const char* name;
        QString dominant;
        QString bottom;
        QColor expectedDominant;
        std::optional<QColor> expectedBottom;
    };
    // Bad input ends in two ways: a malformed dominant colour still gives a colour, a transparent
    // one, while an empty bottom colour gives no value at all.
    const Case cases[] = {
        {"both colours", "#1f2a3b", "#ffffff", QColor(0x1f, 0x2a, 0x3b), QColor(Qt::white)},
        {"malformed dominant reads clear", "#zz0000", "#000000", QColor(Qt::transparent), QColor(Qt::black)},
        {"empty bottom gives none", "#000000", "", QColor(Qt::black), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComponentModel model(QStringLiteral("Sea"), std::nullopt, picture(c.dominant, c.bottom), manager);
        EXPECT_EQ(model.dominantColor(), c.expectedDominant);
        EXPECT_EQ(model.bottomColor(), c.expectedBottom);
    }

    const ComponentModel model(QStringLiteral("Sea <b>"), QStringLiteral("12 pictures"), picture("#000000", "#000000"), manager);
    EXPECT_EQ(model.title(), QStringLiteral("Sea <b>"));
    EXPECT_EQ(model.subtitle(), QStringLiteral("12 pictures"));
    ASSERT_TRUE(model.imageRequest());
    // The pointer form of dynamic_cast gives null for another kind of request, so the assertion
    // below also proves that a catalogue picture is asked for over the network.
    const auto* network = dynamic_cast<const NetworkImageRequest*>(model.imageRequest()->request().get());
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->size().isOriginal()) << "the picture at full size";
    EXPECT_EQ(network->image()->id(), QStringLiteral("img-1"));
    EXPECT_EQ(model.imageRequest()->manager(), manager);
}

TEST(ComponentModel, ABundlePictureByNameOrNone)
{
    const auto manager = std::make_shared<NoPictures>();
    // With a bundle picture there is no palette, so the caller supplies both colours.
    const ComponentModel named(QStringLiteral("Roll"), std::nullopt, QStringLiteral("roll_empty"), QColor(Qt::red),
                               std::nullopt, manager);
    ASSERT_TRUE(named.imageRequest());
    const auto* bundle = dynamic_cast<const BundleImageRequest*>(named.imageRequest()->request().get());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name(), QStringLiteral("roll_empty"));
    EXPECT_EQ(named.dominantColor(), QColor(Qt::red));
    EXPECT_EQ(named.bottomColor(), std::nullopt);
    EXPECT_EQ(named.subtitle(), std::nullopt);

    const ComponentModel bare(QStringLiteral("Roll"), std::nullopt, std::nullopt, manager);
    EXPECT_FALSE(bare.imageRequest());
    // The dominant colour is not optional: without a picture it is transparent, whereas the bottom
    // colour can be absent.
    EXPECT_EQ(bare.dominantColor(), QColor(Qt::transparent));
    // A null name counts as no picture, just like nullopt.
    EXPECT_FALSE(ComponentModel(QStringLiteral("Roll"), std::nullopt, QString(), std::nullopt, std::nullopt, manager).imageRequest());
}

TEST(ComponentModel, EqualWhenEveryFieldIsAndTheManagerIsTheSame)
{
    const auto manager = std::make_shared<NoPictures>();
    // Same type and no state, so only its address tells it from the first manager.
    const auto other = std::make_shared<NoPictures>();
    const ComponentModel base(QStringLiteral("Sea"), std::nullopt, picture("#000000", "#ffffff"), manager);
    struct Case {
        const char* name;
        ComponentModel model;
        bool equal;
    };
    // The row made again builds its own picture and request, so equality has to compare contents
    // there and not pointers. The changed colour differs by a single step of blue.
    const Case cases[] = {
        {"a copy", base, true},
        {"made again", ComponentModel(QStringLiteral("Sea"), std::nullopt, picture("#000000", "#ffffff"), manager), true},
        {"another title", ComponentModel(QStringLiteral("Sky"), std::nullopt, picture("#000000", "#ffffff"), manager), false},
        {"a subtitle", ComponentModel(QStringLiteral("Sea"), QStringLiteral("x"), picture("#000000", "#ffffff"), manager), false},
        {"another colour", ComponentModel(QStringLiteral("Sea"), std::nullopt, picture("#000001", "#ffffff"), manager), false},
        {"no picture", ComponentModel(QStringLiteral("Sea"), std::nullopt, std::nullopt, manager), false},
        {"another manager", ComponentModel(QStringLiteral("Sea"), std::nullopt, picture("#000000", "#ffffff"), other), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared both ways round, so an equality that ignores a field on one side is caught.
        EXPECT_EQ(c.model == base, c.equal);
        EXPECT_EQ(base == c.model, c.equal);
    }
}

TEST(ComponentModel, ItsTextColourReadsOverItsPictureAndOverAPlainBackground)
{
    const auto manager = std::make_shared<NoPictures>();
    const QColor defaultText(48, 49, 51);
    struct Case {
        const char* name;
        ComponentModel model;
        // What the title is drawn over: the picture's main colour, else the light window.
        QColor behind;
        QColor expected;
    };
    // In the first mid-tone row, by the WCAG formula, white reaches a contrast of about 3.7 and
    // the default dark about 3.5, both under 4.5, while black reaches about 5.7. In the second,
    // the bottom colour reaches roughly 5.5 and black is still expected, so 4.5 is the floor
    // tested below and not the rule for taking a palette colour.
    const Case cases[] = {
        {"light picture: its dark colour", ComponentModel(QStringLiteral("A"), std::nullopt, picture("#f3e6c4", "#1d2b20"), manager),
         QColor(0xf3, 0xe6, 0xc4), QColor(0x1d, 0x2b, 0x20)},
        {"light picture with a light bottom: the default dark",
         ComponentModel(QStringLiteral("A"), std::nullopt, picture("#f3e6c4", "#d0d8e0"), manager), QColor(0xf3, 0xe6, 0xc4),
         defaultText},
        {"dark picture: white", ComponentModel(QStringLiteral("A"), std::nullopt, picture("#14213d", "#0b1320"), manager),
         QColor(0x14, 0x21, 0x3d), QColor(Qt::white)},
        {"mid-tone picture: black", ComponentModel(QStringLiteral("A"), std::nullopt, picture("#c46c5d", "#316154"), manager),
         QColor(0xc4, 0x6c, 0x5d), QColor(Qt::black)},
        {"mid-tone with a colour that only nearly reads: black",
         ComponentModel(QStringLiteral("A"), std::nullopt, picture("#89a0e7", "#2a2f10"), manager), QColor(0x89, 0xa0, 0xe7),
         QColor(Qt::black)},
        {"no palette", ComponentModel(QStringLiteral("A"), std::nullopt, picture("", ""), manager), QColor(Qt::white),
         defaultText},
        {"no picture", ComponentModel(QStringLiteral("A"), std::nullopt, std::nullopt, manager), QColor(Qt::white), defaultText},
        {"clear colours", ComponentModel(QStringLiteral("A"), std::nullopt, QStringLiteral("roll_empty"), QColor(Qt::transparent),
                                         QColor(Qt::transparent), manager),
         QColor(Qt::white), defaultText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model.textColor(), c.expected);
        // Measured apart from the expected colour, so a new row whose expectation is itself
        // unreadable fails here.
        EXPECT_GE(test::contrastRatio(c.model.textColor(), c.behind), 4.5);
        // Over its own bottom colour, as on a card's title strip.
        if (const auto bottom = c.model.bottomColor(); bottom && bottom->alpha() > 0) {
            // This overload picks a colour for the background it is given, not for the picture. A
            // fully transparent bottom colour is skipped, as it gives nothing to measure against.
            EXPECT_GE(test::contrastRatio(c.model.textColor(*bottom), *bottom), 4.5);
        }
    }
}
