/*
 * Paints the menu's background and image views into transparent images and compares single pixels,
 * then drives a real panel window through focus and Escape. The painting tests count in device
 * pixels, so the same checks hold at a pixel ratio of 1 or 2.
 */
#include "Menu/HighlightableImageView.h"
#include "Menu/MenuBackgroundView.h"
#include "Menu/MenuPanel.h"
#include "Menu/PlaceholderImageView.h"
#include "kit/Color.h"

#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

namespace {

// What the view paints over nothing, at the screen's pixel ratio (the test runs at 1 and 2).
QImage painted(QWidget& view)
{
    // The image is sized in device pixels and then told its ratio, so the view still paints in
    // logical units: a 100x60 view at ratio 2 gives a 200x120 image.
    const double scale = view.devicePixelRatioF();
    QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background, so
    // whatever the view leaves unpainted stays transparent.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    // Negative coordinates count from the far edge: -1 in an image 200 wide reads column 199.
    return image.pixelColor(x < 0 ? image.width() + x : x, y < 0 ? image.height() + y : y);
}

QIcon solidSquare()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

} // namespace

TEST(MenuBackground, SquareTopRoundedBottomOneDevicePixelLineAtAnySize)
{
    MenuBackgroundView view(QRect(0, 0, 100, 60));
    auto* content = new QWidget;
    view.setContentView(content);
    view.show();
    for (const QSize size : {QSize(100, 60), QSize(240, 180)}) {
        view.resize(size);
        const QImage image = painted(view);
        const QColor fill = at(image, image.width() / 2, image.height() / 2);
        EXPECT_GT(fill.alpha(), 0);
        // Row 0 is the line and row 1 is already the fill, which at ratio 2 also rules out a line
        // one logical pixel thick.
        EXPECT_NE(at(image, image.width() / 2, 0), fill) << "the line, one device pixel";
        EXPECT_EQ(at(image, image.width() / 2, 1), fill);
        EXPECT_EQ(at(image, 0, 0), at(image, image.width() / 2, 0)) << "square top corners";
        EXPECT_EQ(at(image, -1, 0), at(image, image.width() / 2, 0));
        EXPECT_EQ(at(image, 0, -1).alpha(), 0) << "rounded bottom corners";
        EXPECT_EQ(at(image, -1, -1).alpha(), 0);
        EXPECT_EQ(at(image, image.width() / 2, -1), fill);
        EXPECT_EQ(content->geometry(), view.rect());
    }
    auto* replacement = new QWidget;
    view.setContentView(replacement);
    // The view lets go of the replaced content without deleting it, so the test owns it again and
    // deletes it.
    EXPECT_EQ(content->parentWidget(), nullptr);
    delete content;
    view.setContentView(nullptr);
    EXPECT_EQ(view.contentView(), nullptr);
    EXPECT_NE(at(painted(view), 50, 0), at(painted(view), 50, 10)) << "the line stays";
}

TEST(MenuImageViews, PaintTheShapeInTheColourOfTheirState)
{
    const QColor normal = kit::colorFromRgb(0x303133);
    // The rows fix the precedence: disabled wins over highlighted, and a placeholder keeps the
    // secondary colour even when highlighted.
    const struct {
        bool placeholder;
        bool highlighted;
        bool enabled;
        QColor colour;
    } cases[] = {
        {false, false, true, normal},
        {false, true, true, kit::selectedMenuItemTextColor()},
        {false, true, false, kit::secondaryLabelColor()},
        {false, false, false, kit::secondaryLabelColor()},
        {true, false, true, kit::secondaryLabelColor()},
        {true, true, true, kit::secondaryLabelColor()},
    };
    for (const auto& c : cases) {
        std::unique_ptr<HighlightableImageView> view(c.placeholder ? new PlaceholderImageView : new HighlightableImageView);
        // A square icon in a view twice as wide as high: fitted inside, it would be 20x20 and
        // leave 10 empty columns on each side, so coloured corners prove that it fills.
        view->resize(40, 20);
        view->setImage(solidSquare());
        view->setHighlighted(c.highlighted);
        view->setEnabled(c.enabled);
        const QImage image = painted(*view);
        // rgb() leaves alpha out, so only red, green and blue are compared.
        EXPECT_EQ(at(image, 0, 0).rgb(), c.colour.rgb()) << c.placeholder << c.highlighted << c.enabled << " fills, aspect kept";
        EXPECT_EQ(at(image, -1, -1).rgb(), c.colour.rgb());
    }
    HighlightableImageView empty;
    empty.resize(20, 20);
    EXPECT_EQ(at(painted(empty), 10, 10).alpha(), 0);
}

TEST(MenuPanelWindow, EscapeGivesUpKeyAndThePanelStaysWhereItIsPut)
{
    MenuPanel panel;
    EXPECT_EQ(panel.level(), kit::WindowLevel::BelowMainMenu);
    EXPECT_TRUE(panel.styleMask().testFlag(kit::Window::NonactivatingPanel));
    auto* content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    panel.setContentView(content);
    panel.setInitialFirstResponder(content);
    // Partly past the screen's right edge: nothing pulls it back.
    const QRect screen = panel.screen()->geometry();
    // Starts 100 left of the screen's last column and is 260 wide, so 159 columns lie past the
    // edge.
    const QRect put(screen.right() - 100, screen.top() + 40, 260, 300);
    panel.setFrame(put);
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_TRUE(panel.isKeyWindow());
    ASSERT_TRUE(content->hasFocus());

    // Sent to the native window rather than to the content, so the key takes the usual route to
    // the focused widget.
    QTest::keyClick(panel.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isKeyWindow());
    // Escape takes the key state away but does not hide the panel; closing is left to whoever
    // watches for that loss.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.frame(), put);
}

} // namespace velora
