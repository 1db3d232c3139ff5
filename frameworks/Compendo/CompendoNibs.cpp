/*
 * Builds the views of the grid cells in code and registers one nib factory per cell class. A
 * factory makes the shared parts, adds that cell's buttons, gives the view a placement function
 * and hands the outlets to the owning item. The placement runs later, on each resize or on
 * request, and works out all positions from the view's current size. Widgets belong to the cell
 * view through their Qt parents, so the raw pointers held by the placements last as long as the
 * view that runs them.
 */
#include "CompendoNibs.h"

#include "CellView.h"
#include "CircularGridComponent.h"
#include "CompendoImages.h"
#include "EditableGridComponent.h"
#include "EditableImageGridComponent.h"
#include "RectangularGridComponent.h"
#include "RectangularImageGridComponent.h"
#include "RollGridComponent.h"
#include "Rivulo/MouseTracking.h"
#include "StartCompendo.h"
#include "UI/ColoredView.h"
#include "UI/ImageView.h"
#include "kit/Accessibility.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/Nib.h"
#include "kit/NibLoading.h"

#include <QLabel>

namespace velora {

namespace {

// Height kept free under the picture of a titled cell; the plate fills all but its top 2 pixels
// and the text all but its top 4.
constexpr int kTitleLine = 26;
constexpr int kButton = 26;
constexpr int kInset = 8;
// How far a title's plate reaches past its text on either side.
constexpr int kPlateInset = 6;
const QColor kInk(0x29, 0x2e, 0x33);
const QColor kPlaceholder(0xe9, 0xec, 0xef);

// What every cell view holds: a grey tile that the picture covers once loaded, and a title.
struct Parts {
    CellView* view = nullptr;
    ColoredView* tile = nullptr;
    ImageView* picture = nullptr;
    // Plate and title are both null in a cell made without a title, and placeTitle() must not be
    // called on such parts.
    ColoredView* plate = nullptr;
    kit::TextField* title = nullptr;

    void placePicture(const QRect& frame) const
    {
        // The picture is a child of the tile, so the tile takes the frame in the cell's
        // coordinates and the picture starts at the tile's own origin.
        tile->setGeometry(frame);
        picture->setGeometry(QRect(QPoint(), frame.size()));
    }
    // The title line under a picture of `pictureHeight`; on a plate, its text keeps clear of the
    // plate's rounded ends.
    void placeTitle(const QSize& size, int pictureHeight, bool centred = false) const
    {
        // The inset applies only while the plate has a colour. In a cell 200 wide with a text 80
        // wide, a coloured plate gives a title at x 6 with 188 of room and a plate at x 0, 92
        // wide; centred without a colour, both sit at x 60 and are 80 wide.
        const int inset = plate->backgroundColor() ? kPlateInset : 0;
        const int room = size.width() - 2 * inset;
        const int width = centred ? std::min(room, title->sizeHint().width()) : room;
        const int x = centred ? (size.width() - width) / 2 : inset;
        title->setGeometry(x, pictureHeight + 4, width, kTitleLine - 4);
        // The plate hugs the text rather than the title's frame, but stops at that frame when the
        // text is too long for it.
        plate->setGeometry(x - inset, pictureHeight + 2, std::min(width, title->sizeHint().width()) + 2 * inset,
                           kTitleLine - 2);
    }
};

// The view has no parent yet: the factory's caller or the adopting item has to take it.
Parts makeParts(bool withTitle)
{
    Parts parts;
    parts.view = new CellView;
    parts.tile = new ColoredView(parts.view);
    parts.tile->setObjectName(QStringLiteral("tile"));
    parts.tile->setBackgroundColor(kPlaceholder);
    parts.tile->setCornerRadius(6);
    parts.picture = new ImageView(parts.tile);
    parts.picture->setObjectName(QStringLiteral("picture"));
    parts.picture->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
    if (withTitle) {
        // Made before the title, because later siblings are stacked on top and the text has to lie
        // over its plate.
        parts.plate = new ColoredView(parts.view);
        parts.plate->setObjectName(QStringLiteral("titlePlate"));
        parts.plate->setCornerRadius(6);
        parts.title = kit::TextField::label({}, parts.view);
        parts.title->setObjectName(QStringLiteral("title"));
        parts.title->setTextColor(kInk);
        parts.title->setFont(kit::systemFont(13, kit::FontWeight::Medium));
    } else {
        // A picture alone shows no words; a screen reader still has to say what the item is.
        kit::setAccessibilityLabel(*parts.view, kit::localized(QStringLiteral("Picture")));
    }
    return parts;
}

// Hands the outlets to the owning item, which takes the view.
template<class Item>
Item* adopt(QObject* owner, const Parts& parts)
{
    // An owner of another class gets no outlets, and the null result tells the factory to skip its
    // buttons as well.
    auto* item = qobject_cast<Item*>(owner);
    if (!item)
        return nullptr;
    item->setImageView(parts.picture);
    item->setTextField(parts.title);
    item->setTitlePlate(parts.plate);
    // The view goes in after the outlets above, but the factories set their button outlets only
    // once this function has returned, so code run by setView() cannot count on the buttons.
    item->setView(parts.view);
    return item;
}

template<class Button>
Button* iconButton(QWidget* parent, const QString& name, const QString& image)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setImage(kit::imageNamed(image));
    button->setIconSize(QSize(14, 14));
    return button;
}

// A round button on a picture: a white stencil on a dark veil that deepens under the pointer.
template<class Button>
Button* overlayButton(QWidget* parent, const QString& name, const QString& image)
{
    auto* button = iconButton<Button>(parent, name, image);
    // Half the side of the square button, 13 of 26, which makes it a full circle.
    button->setCornerRadius(kButton / 2.0);
    button->setBackgroundColor(QColor(0, 0, 0, 90));
    button->setHighlightedBackgroundColor(QColor(0, 0, 0, 160));
    button->setImageColor(Qt::white);
    button->setHighlightedImageColor(Qt::white);
    setTracked(*button, true);
    return button;
}

SolidRoundedButton* solidButton(QWidget* parent, const QString& name, const QString& image, const QColor& colour)
{
    auto* button = iconButton<SolidRoundedButton>(parent, name, image);
    button->setColor(colour);
    return button;
}

// Frame of a button in the top right row, counted leftwards from the edge. In a cell 200 wide,
// index 0 starts at x 166 and index 1 at 136, leaving 4 pixels between them.
QRect corner(const QSize& size, int index)
{
    return {size.width() - kInset - kButton - index * (kButton + 4), kInset, kButton, kButton};
}

// Like the platform's item nibs, a cell's nib built without an owner holds a new cell, which
// builds its view from the nib when first asked.
template<class Cell>
void registerCell(kit::Nib::Factory factory)
{
    kit::NibRegistry::shared().registerNib(
        kit::reuseIdentifier<Cell>(),
        [factory = std::move(factory)](QObject* owner) -> QList<QObject*> {
            if (!owner)
                return {new Cell};
            // Reached only with an owner, though its class is still checked by adopt().
            return factory(owner);
        },
        compendoBundle());
}

} // namespace

void registerCompendoNibs()
{
    registerCell<RectangularGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(true);
        // Parts is captured by value because the local is gone when the factory returns, while the
        // view keeps the placement.
        parts.view->setPlacement([parts](const QSize& size) {
            parts.placePicture(QRect(0, 0, size.width(), size.height() - kTitleLine));
            parts.placeTitle(size, size.height() - kTitleLine);
        });
        adopt<RectangularGridComponent>(owner, parts);
        return {parts.view};
    });

    registerCell<CircularGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(true);
        parts.view->setPlacement([parts](const QSize& size) {
            // The largest square that fits above the title line; the lower bound keeps it from
            // going negative in a cell shorter than that line. A cell of 200 by 186 gives a side
            // of 160, at x 20.
            const int side = std::max(0, std::min(size.width(), size.height() - kTitleLine));
            // Rounds the grey tile as well, so the placeholder is already a circle before a
            // picture arrives. The radius depends on the side and has to follow each resize.
            parts.tile->setCornerRadius(side / 2.0);
            parts.placePicture(QRect((size.width() - side) / 2, 0, side, side));
            // The title follows the circle, not the cell's bottom edge, so a tall narrow cell
            // keeps its spare height below the title.
            parts.placeTitle(size, side, true);
        });
        adopt<CircularGridComponent>(owner, parts);
        return {parts.view};
    });

    registerCell<EditableGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(true);
        // Created after the tile, and therefore stacked above the picture it overlaps.
        auto* remove = solidButton(parts.view, QStringLiteral("deleteButton"), QStringLiteral("compendo_delete"), kInk);
        parts.view->setPlacement([parts, remove](const QSize& size) {
            parts.placePicture(QRect(0, 0, size.width(), size.height() - kTitleLine));
            parts.placeTitle(size, size.height() - kTitleLine);
            remove->setGeometry(corner(size, 0));
        });
        if (auto* item = adopt<EditableGridComponent>(owner, parts))
            item->deleteButton_ = remove;
        return {parts.view};
    });

    registerCell<EditableImageGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(false);
        auto* add = solidButton(parts.view, QStringLiteral("addButton"), QStringLiteral("compendo_add"),
                                QColor(0x2f, 0x80, 0xed));
        auto* remove = solidButton(parts.view, QStringLiteral("deleteButton"), QStringLiteral("compendo_delete"), kInk);
        parts.view->setPlacement([parts, add, remove](const QSize& size) {
            // Without a title line the picture takes the whole cell, and the buttons lie over it.
            parts.placePicture(QRect(QPoint(), size));
            add->setGeometry(kInset, size.height() - kInset - kButton, kButton, kButton);
            remove->setGeometry(corner(size, 0));
        });
        if (auto* item = adopt<EditableImageGridComponent>(owner, parts)) {
            item->addButton_ = add;
            item->deleteButton_ = remove;
        }
        return {parts.view};
    });

    registerCell<RectangularImageGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(false);
        auto* queue = overlayButton<StatusButton>(parts.view, QStringLiteral("queueButton"),
                                                  QStringLiteral("compendo_not_in_roll"));
        auto* favorite = overlayButton<TooltipButton>(parts.view, QStringLiteral("favoriteButton"), QStringLiteral("compendo_heart"));
        auto* share = overlayButton<TooltipButton>(parts.view, QStringLiteral("shareButton"), QStringLiteral("compendo_share"));
        parts.view->setPlacement([parts, queue, favorite, share](const QSize& size) {
            parts.placePicture(QRect(QPoint(), size));
            // One row along the bottom edge: in a cell of 200 by 200, y is 166, with the queue
            // button at x 8, favourite at 136 and share at 166.
            const int y = size.height() - kInset - kButton;
            queue->setGeometry(kInset, y, kButton, kButton);
            share->setGeometry(size.width() - kInset - kButton, y, kButton, kButton);
            favorite->setGeometry(size.width() - kInset - 2 * kButton - 4, y, kButton, kButton);
        });
        if (auto* item = adopt<RectangularImageGridComponent>(owner, parts)) {
            item->queueButton_ = queue;
            item->favoriteButton_ = favorite;
            item->shareButton_ = share;
        }
        return {parts.view};
    });

    registerCell<RollGridComponent>([](QObject* owner) -> QList<QObject*> {
        const Parts parts = makeParts(true);
        // Cast ahead of adopt() because the placement below needs the cell itself.
        auto* item = qobject_cast<RollGridComponent*>(owner);
        // Made in the order they are seen, left to right, which is the order Tab takes.
        auto* favorite = overlayButton<FlatButton>(parts.view, QStringLiteral("favoriteButton"), QStringLiteral("compendo_heart"));
        auto* share = overlayButton<FlatButton>(parts.view, QStringLiteral("shareButton"), QStringLiteral("compendo_share"));
        auto* open = overlayButton<FlatButton>(parts.view, QStringLiteral("openButton"), QStringLiteral("compendo_open"));
        auto* remove = overlayButton<FlatButton>(parts.view, QStringLiteral("deleteButton"), QStringLiteral("compendo_delete"));
        auto* number = new QLabel(parts.view);
        number->setObjectName(QStringLiteral("position"));
        number->setAlignment(Qt::AlignCenter);
        number->setFont(kit::systemFont(12, kit::FontWeight::Semibold));
        number->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 110); border-radius: 12px;"));
        // An explicit hide keeps the label from appearing together with its parent.
        number->hide();
        auto* spinner = new ActivityIndicator(parts.view);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->setColor(Qt::white);
        // A guarded pointer, since the placement belongs to the view and may run after the item is
        // gone; the cell then counts as titled.
        const QPointer<RollGridComponent> cell(item);
        parts.view->setPlacement([parts, cell, remove, open, share, favorite, number, spinner](const QSize& size) {
            const bool titled = !cell || cell->showsTitle();
            const int pictureHeight = size.height() - (titled ? kTitleLine : 0);
            parts.placePicture(QRect(0, 0, size.width(), pictureHeight));
            // In an untitled cell the picture height is the full height, which puts title and
            // plate below the visible area.
            parts.placeTitle(size, pictureHeight);
            int index = 0;
            // Filled from the right, and a hidden button uses up no index, so no gap appears: with
            // only share and favourite shown, share takes the corner. isHidden() is tested because
            // isVisible() is also false while the cell itself is not yet shown. Hiding or showing
            // a button does not resize the cell, so the row needs a new layout afterwards.
            for (FlatButton* button : {remove, open, share, favorite})
                if (!button->isHidden())
                    button->setGeometry(corner(size, index++));
            // At least as wide as it is high, so a short number sits in a circle and a longer one
            // in a pill; a text 30 wide gives 38.
            number->setGeometry(kInset, kInset, std::max(24, number->sizeHint().width() + 8), 24);
            spinner->setGeometry(size.width() / 2 - 16, pictureHeight / 2 - 16, 32, 32);
        });
        // adopt() makes the same cast, so a result here means that item is not null.
        if (adopt<RollGridComponent>(owner, parts)) {
            item->deleteButton_ = remove;
            item->openButton_ = open;
            item->shareButton_ = share;
            item->favoriteButton_ = favorite;
            item->positionLabel_ = number;
            item->spinner_ = spinner;
        }
        return {parts.view};
    });
}

} // namespace velora
