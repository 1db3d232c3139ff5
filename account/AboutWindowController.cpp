/*
 * Builds the about window in code and runs it. The constructor registers makeLayout under the nib
 * name; makeLayout places the widgets at fixed positions and hands them to the controller as
 * outlets. windowDidLoad then works on those outlets: it wires the toggle, adds the product tiles,
 * fills in the version and reports the opening. The tiles lie below the collapsed window's bottom
 * edge, so showing them takes nothing but a spring animation of the window's height. The two site
 * links share one path that opens the page and reports the click.
 */
#include "AboutWindowController.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "QAAboutCreditsScrollView.h"
#include "QAAboutCreditsView.h"
#include "Rivulo/Toggle.h"
#include "Tolvek/SystemInfo.h"
#include "Tolvek/WebLink.h"
#include "UI/FlatButton.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "animation/SpringAnimation.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"
#include "kit/Nib.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "rx/qt/Binder.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

constexpr int windowWidth = 320;

// Escape reaches the controller.
class AboutWindow final : public kit::Window {
public:
    AboutWindow()
        : kit::Window(QRect(0, 0, windowWidth, AboutWindowController::collapsedHeight),
                      StyleMask(Titled | Closable | Miniaturizable))
    {
    }
    bool cancelOperation() override
    {
        // The cast gives null while no such controller is attached; the key then closes nothing,
        // yet the method still returns true.
        if (auto* controller = qobject_cast<AboutWindowController*>(windowController()))
            controller->cancelOperation();
        return true;
    }
};

// Over the credits: what scrolls up from under their bottom edge fades in from the window, so
// the text reads as running on rather than ending there. The top edge stays sharp, so the first
// lines read plainly before the credits start moving. It follows the credits and lets every
// event through to them.
class CreditsFade final : public QWidget {
public:
    // A sibling of the credits rather than a child, so scrolling their content does not carry the
    // fade along. The geometry is copied once here because the filter sees later changes only, and
    // raise() puts the fade above the credits.
    explicit CreditsFade(QWidget* credits) : QWidget(credits->parentWidget()), credits_(credits)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        credits->installEventFilter(this);
        setGeometry(credits->geometry());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false below lets the credits handle the event themselves as well.
        if (watched == credits_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            setGeometry(credits_->geometry());
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        const QColor opaque = parentWidget()->palette().color(QPalette::Window);
        // The window colour at alpha 0, so only the opacity changes along the band and its lower
        // end matches the window around it.
        QColor clear = opaque;
        clear.setAlpha(0);
        // At most half the height, so a low view keeps its upper half clear: 190 high gives a band
        // of 28 starting at y 162, 40 high gives a band of 20.
        const int band = std::min(fadeHeight, height() / 2);
        QPainter painter(this);
        QLinearGradient bottom(0, height() - band, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, opaque);
        painter.fillRect(QRect(0, height() - band, width(), band), bottom);
    }

private:
    static constexpr int fadeHeight = 28;
    QWidget* credits_;
};

FlatButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new FlatButton(parent);
    button->setTitle(title);
    button->setTitleColor(ProductInfoView::accent);
    button->setHighlightedTitleColor(ProductInfoView::dark);
    return button;
}

// The layout: name and version, the two site links, the credits, the toggle, and under the
// window's collapsed bottom edge the product tiles.
QList<QObject*> makeLayout(QObject* owner)
{
    // Null when the owner is of another type. The window is still built and returned then, but no
    // link is connected and no outlet is set.
    auto* controller = qobject_cast<AboutWindowController*>(owner);
    auto* window = new AboutWindow;
    window->setObjectName(AboutWindowController::nibName);
    window->setWindowTitle(QObject::tr("About Velora"));
    kit::setAccessibilityRole(*window, QAccessible::Dialog);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);

    auto* name = new QLabel(QStringLiteral("Velora"), content);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(22);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    name->setGeometry(0, 18, windowWidth, 30);
    auto* version = new QLabel(content);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    version->setGeometry(0, 50, windowWidth, 20);

    auto* company = linkButton(QObject::tr("Oxlune"), content);
    company->setObjectName(QStringLiteral("companySite"));
    company->setGeometry(40, 78, 110, 26);
    auto* product = linkButton(QObject::tr("Velora website"), content);
    product->setObjectName(QStringLiteral("productSite"));
    product->setGeometry(170, 78, 110, 26);

    auto* credits = new QAAboutCreditsScrollView(content);
    credits->setObjectName(QStringLiteral("credits"));
    credits->setGeometry(20, 116, windowWidth - 40, 190);
    auto* document = new QAAboutCreditsView;
    document->setFilename(QStringLiteral("Credits.rtfd"));
    credits->setDocumentView(document);
    credits->tile();
    new CreditsFade(credits);

    auto* toggle = new FlatButton(content);
    toggle->setObjectName(QStringLiteral("toggle"));
    toggle->setTitle(QObject::tr("More from Oxlune"));
    toggle->setTitleColor(ProductInfoView::dark);
    toggle->setGeometry(90, 318, 140, 26);

    auto* products = new QWidget(content);
    products->setObjectName(QStringLiteral("products"));
    // Starts at y 360, exactly where the collapsed window ends, and is 515 - 360 = 155 high, so
    // the expanded window shows it in full.
    products->setGeometry(16, AboutWindowController::collapsedHeight, windowWidth - 32,
                          AboutWindowController::expandedHeight - AboutWindowController::collapsedHeight);
    // The constructor installs the layout on the widget, which owns it from then on; windowDidLoad
    // reaches it through layout() to add the tiles.
    new QVBoxLayout(products);

    window->setContentView(content);
    if (controller) {
        // The controller is the context object of both connections, so they end with it and the
        // captured pointer is not used after its destruction.
        QObject::connect(company, &QAbstractButton::clicked, controller, [controller] { controller->visitCompanySite(); });
        QObject::connect(product, &QAbstractButton::clicked, controller, [controller] { controller->visitProductSite(); });
        // windowDidLoad reads these outlets, and they are set before the window is handed over.
        controller->appVersionLabel = version;
        controller->toggleButton = toggle;
        controller->creditsView = credits;
        controller->productsView = products;
        controller->setWindow(window);
    }
    return {window};
}

} // namespace

const QString AboutWindowController::nibName = QStringLiteral("AboutWindowController");

// A null tracker means the container's one, looked up at each use by tracker().
AboutWindowController::AboutWindowController() : AboutWindowController(nullptr, AboutProduct::load()) {}

AboutWindowController::AboutWindowController(std::shared_ptr<TrackerServiceProtocol> tracker, QList<AboutProduct> products)
    : kit::WindowController(nibName), tracker_(std::move(tracker)), products_(std::move(products))
{
    registerNib();
}

AboutWindowController::~AboutWindowController() = default;

void AboutWindowController::registerNib()
{
    kit::NibRegistry::shared().registerNib(nibName, &makeLayout);
}

std::shared_ptr<TrackerServiceProtocol> AboutWindowController::tracker() const
{
    return tracker_ ? tracker_ : services().tracker();
}

rx::AnyObserver<bool> AboutWindowController::toggleOtherProducts()
{
    // Made on the first call and kept, so later calls hand out the same observer.
    if (!toggleOtherProducts_)
        toggleOtherProducts_ = rx::Binder<bool>(this, [](AboutWindowController& controller, bool collapsed) {
            // Without a loaded window the value is dropped, not remembered for later.
            kit::Window* window = controller.isWindowLoaded() ? controller.window() : nullptr;
            if (!window)
                return;
            const int height = collapsed ? collapsedHeight : expandedHeight;
            const QRect frame = window->frame();
            // y grows downwards here: the top edge stays by keeping the frame's top.
            const QRect target(frame.x(), frame.y(), frame.width(), height);
            auto spring = std::make_shared<animation::SpringAnimation>(QString::fromLatin1(animation::properties::windowFrame));
            spring->setSpringBounciness(10);
            spring->setToValue(animation::Value(QRectF(target)));
            // Both use the same key: a second click while the window still springs ends the
            // running animation before the new one starts, so two never pull at the frame
            // together.
            animation::remove(*window, animationKey);
            animation::add(*window, animationKey, spring);
        }).asObserver();
    return *toggleOtherProducts_;
}

void AboutWindowController::windowDidLoad()
{
    kit::WindowController::windowDidLoad();
    if (toggleButton) {
        // The starting state is true, collapsed, which matches the height the window is built
        // with.
        toggle(toggleButton->tap(), true).subscribe(toggleOtherProducts()).disposed(disposeBag_);
        // Nothing to show below: no products, no toggle, and the credits take its place.
        toggleButton->setHidden(products_.isEmpty());
        // The credits' bottom edge moves down to the toggle's: from 305 to 343, which makes them
        // 228 high instead of 190. The fade follows through its event filter.
        if (products_.isEmpty() && creditsView)
            creditsView->setGeometry(creditsView->geometry().adjusted(
                0, 0, 0, toggleButton->geometry().bottom() - creditsView->geometry().bottom()));
    }
    if (productsView)
        for (const AboutProduct& product : products_) {
            ProductInfoView* tile = ProductInfoView::make(product, productsView);
            productsView->layout()->addWidget(tile);
            // Called by hand, once the tile has its parent and its place in the layout.
            tile->awakeFromNib();
        }
    // The placeholder is filled in after the translation is looked up, so a translation can put
    // the version number anywhere in its text.
    if (appVersionLabel)
        appVersionLabel->setText(kit::localized(QStringLiteral("Version: %@ (Site)")).replace(QStringLiteral("%@"), appVersion()));
    // Sent once per load of the window; showing a loaded window again does not pass through here.
    tracker()->send(TrackerService::AboutWindow{TrackerService::AboutWindowAction::openWindow});
}

void AboutWindowController::visitCompanySite(QObject*)
{
    visit(QStringLiteral("about"), TrackerService::AboutWindowAction::clickOxlune);
}

void AboutWindowController::visitProductSite(QObject*)
{
    visit(QStringLiteral("veloraa"), TrackerService::AboutWindowAction::clickVelora);
}

void AboutWindowController::cancelOperation(QObject*)
{
    close();
}

void AboutWindowController::visit(const QString& link, TrackerService::AboutWindowAction action)
{
    // A link that yields no URL ends the visit here: nothing is opened and no click is reported.
    const auto url = url::build(link);
    if (!url)
        return;
    kit::Workspace::shared().open(*url);
    tracker()->send(TrackerService::AboutWindow{action});
}

} // namespace velora
