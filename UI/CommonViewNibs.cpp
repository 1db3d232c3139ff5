#include "CommonViewNibs.h"

#include "AbstractView.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "GridViewControllerBase.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/EdgePins.h"
#include "kit/ImageView.h"
#include "kit/Nib.h"
#include "kit/TextField.h"

#include <QVBoxLayout>

namespace velora {

namespace {

// A scroll view with the collection view inside, over the parallax picture; the controller is
// the collection view's data source and delegate.
QList<QObject*> gridScreen(QObject* owner)
{
    auto* root = new QWidget;
    auto* background = new ParallaxImageBackgroundView(root);
    background->setObjectName(QStringLiteral("backgroundView"));
    kit::EdgePins::pin(*background);
    auto* scrollView = new ScrollView(root);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    // Scrollers that take no room: the grid is centred in the whole width.
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setAttribute(Qt::WA_TranslucentBackground);
    scrollView->viewport()->setAutoFillBackground(false);
    kit::EdgePins::pin(*scrollView);
    auto* collectionView = new kit::CollectionView;
    collectionView->setObjectName(QStringLiteral("collectionView"));
    collectionView->setSelectable(true);
    scrollView->setDocumentView(collectionView);
    if (auto* controller = qobject_cast<GridViewControllerBase*>(owner)) {
        collectionView->setDataSource(controller);
        collectionView->setDelegate(controller);
        controller->setOutlets(collectionView, scrollView, background);
        controller->setView(root);
    }
    return {root};
}

// A centred picture for an empty screen, over the words that say why, when there are any.
QList<QObject*> emptyViewPlaceholder(QObject* owner)
{
    auto* content = new QWidget;
    auto* imageView = new kit::ImageView(content);
    imageView->setObjectName(QStringLiteral("imageView"));
    imageView->setImageScaling(kit::ImageView::Scaling::ProportionallyDown);
    auto* message = kit::TextField::label({}, content);
    message->setObjectName(QStringLiteral("message"));
    message->setWraps(true);
    message->hide();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    // The picture is drawn no larger than it is: the words stay right under it, both centred.
    layout->addStretch(1);
    layout->addWidget(imageView);
    layout->addWidget(message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    if (auto* view = qobject_cast<AbstractView*>(owner)) {
        view->setOutlet(QStringLiteral("view"), content);
        view->setOutlet(QStringLiteral("imageView"), imageView);
        view->setOutlet(QStringLiteral("message"), message);
    }
    return {content};
}

// A warning sign over a short line, centred.
QList<QObject*> warningView(QObject* owner)
{
    auto* content = new QWidget;
    auto* sign = new kit::ImageView(content);
    sign->setObjectName(QStringLiteral("sign"));
    sign->setImage(QIcon::fromTheme(QStringLiteral("dialog-warning")));
    auto* layout = new QVBoxLayout(content);
    layout->addStretch();
    layout->addWidget(sign, 0, Qt::AlignHCenter);
    layout->addStretch();
    if (auto* view = qobject_cast<AbstractView*>(owner))
        view->setOutlet(QStringLiteral("view"), content);
    return {content};
}

} // namespace

void registerCommonViewNibs()
{
    static const bool registered = [] {
        auto& registry = kit::NibRegistry::shared();
        registry.registerNib(QStringLiteral("AbstractGridViewController"), gridScreen);
        registry.registerNib(QStringLiteral("AbstractSectionViewController"), gridScreen);
        registry.registerNib(QStringLiteral("EmptyViewPlaceholder"), emptyViewPlaceholder);
        registry.registerNib(QStringLiteral("WarningView"), warningView);
        return true;
    }();
    (void)registered;
}

} // namespace velora
