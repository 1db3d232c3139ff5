/*
 * Reads products from a JSON file and shows each as a tile that opens its link and changes colour
 * with the mouse. make() builds the parts and connects the click; awakeFromNib() uses the button,
 * so it must come after make(), and it connects the colours. Hover, release and presses outside
 * merge into one stream for highlightAction(), while presses inside go to clickedAction(). Both
 * paint the same title and background, so the latest event decides the look.
 */
#include "ProductInfoView.h"

#include "Rivulo/MouseTracking.h"
#include "Rivulo/Replace.h"
#include "Tolvek/WebLink.h"
#include "UI/ColoredView.h"
#include "UI/ReactiveMouseTrackedButton.h"
#include "kit/Workspace.h"
#include "rx/qt/Binder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QResizeEvent>

namespace velora {

namespace {

void setTextColor(QLabel& label, const QColor& color)
{
    // Works on a copy of the label's palette, so its other colours are kept.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QList<AboutProduct> AboutProduct::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<AboutProduct> products;
    // Invalid JSON, or a root that is not an array, gives an empty array here and so an empty
    // list.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue title = object.value(QLatin1String("title"));
        const QJsonValue description = object.value(QLatin1String("description"));
        const QJsonValue link = object.value(QLatin1String("link"));
        // An entry lacking one of the three strings is skipped and the rest still load. One that
        // is not an object becomes an empty object and fails here too.
        if (title.isString() && description.isString() && link.isString())
            products.append({title.toString(), description.toString(), link.toString()});
    }
    return products;
}

ProductInfoView::ProductInfoView(QWidget* parent) : QWidget(parent) {}

ProductInfoView::~ProductInfoView() = default;

ProductInfoView* ProductInfoView::make(const AboutProduct& product, QWidget* parent)
{
    // With a parent, Qt deletes the tile along with it; without one, the caller owns it.
    auto* tile = new ProductInfoView(parent);
    tile->setObjectName(QStringLiteral("ProductInfoView"));
    tile->setFixedHeight(56);
    tile->background = new ColoredView(tile);
    tile->background->setCornerRadius(6);
    tile->titleLabel = new QLabel(product.title, tile);
    tile->titleLabel->setObjectName(QStringLiteral("title"));
    QFont bold = tile->titleLabel->font();
    bold.setBold(true);
    tile->titleLabel->setFont(bold);
    tile->descriptionLabel = new QLabel(product.description, tile);
    tile->descriptionLabel->setObjectName(QStringLiteral("description"));
    tile->button = new ReactiveMouseTrackedButton(tile);
    tile->button->setObjectName(QStringLiteral("productButton"));
    // Transparent: the tile's own parts show through.
    tile->button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The tile is the context object, so the connection ends with it. A link that url::build()
    // gives no address for opens nothing.
    QObject::connect(tile->button.data(), &QAbstractButton::clicked, tile, [link = product.link] {
        if (const auto url = url::build(link))
            kit::Workspace::shared().open(*url);
    });
    return tile;
}

void ProductInfoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Nothing is laid out until all four parts exist, since a tile gets them from make() and not
    // from its constructor.
    if (!background || !button || !titleLabel || !descriptionLabel)
        return;
    background->setGeometry(rect());
    button->setGeometry(rect());
    // Margins of 12 on both sides take 24 off the width, so a tile 200 wide has labels of 176. The
    // title covers 8 to 28 and the description 28 to 48, leaving 8 free below in the height of 56.
    titleLabel->setGeometry(12, 8, width() - 24, 20);
    descriptionLabel->setGeometry(12, 28, width() - 24, 20);
    // The button must lie above the labels and background, or they would come between it and the
    // mouse.
    button->raise();
}

void ProductInfoView::awakeFromNib()
{
    setTracked(*this, true);
    const auto fromButtonUp = button->mouseUpEvent().map([](ReactiveMouseTrackedButton::MouseUpEvent kind) {
        // A release inside takes the tile from its pressed colours back to the hover look; any
        // other release returns it to rest.
        return kind == ReactiveMouseTrackedButton::MouseUpEvent::releasedInside ? MouseEvent::in : MouseEvent::out;
    });
    const auto outside = replace(button->mouseDownOutside(), [] { return MouseEvent::out; });
    // Starting with out paints the resting colours at once, before the mouse has done anything.
    rx::merge(mouseEvent(*this), outside, fromButtonUp)
        .startWith(MouseEvent::out)
        .subscribe(highlightAction())
        .disposed(disposeBag_);
    button->mouseDownInside().subscribe(clickedAction()).disposed(disposeBag_);
}

rx::AnyObserver<MouseEvent> ProductInfoView::highlightAction()
{
    // Built on first use and kept, so later calls return the same observer.
    if (!highlightAction_)
        highlightAction_ = rx::Binder<MouseEvent>(this, [](ProductInfoView& view, MouseEvent event) {
            switch (event) {
            case MouseEvent::in:
                setTextColor(*view.titleLabel, accent);
                view.background->setBackgroundColor(withAlpha(accent, 0.1));
                setTextColor(*view.descriptionLabel, dark);
                break;
            case MouseEvent::out:
                setTextColor(*view.titleLabel, dark);
                view.background->setBackgroundColor(QColor(Qt::transparent));
                setTextColor(*view.descriptionLabel, withAlpha(dark, 0.6));
                break;
            // Moves change no colours, so a pressed tile keeps its pressed look while the mouse
            // moves within it.
            case MouseEvent::move:
                break;
            }
        }).asObserver();
    return *highlightAction_;
}

rx::AnyObserver<kit::Event> ProductInfoView::clickedAction()
{
    if (!clickedAction_)
        clickedAction_ = rx::Binder<kit::Event>(this, [](ProductInfoView& view, const kit::Event&) {
            // These colours stay until the next in or out event repaints the tile; the description
            // keeps the colour it had.
            setTextColor(*view.titleLabel, Qt::white);
            view.background->setBackgroundColor(accent);
        }).asObserver();
    return *clickedAction_;
}

} // namespace velora
