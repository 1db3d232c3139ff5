/*
 * Fills a fixed-width panel with an author link, a source link and a wrapping set of tag chips.
 * loadView() builds the widgets, viewDidLoad() subscribes to the model stream, and show() then
 * applies each model. show() keeps the model and the measured tags, which the later callbacks
 * read: button clicks open the kept links, and the collection view asks for the count, text and
 * size of the tags. Picking a chip sends a search route to the router. The order matters, since
 * the widgets must exist before the first model and the tags before a reload.
 */
#include "ImageMetaInfoViewController.h"

#include "CollectionViewFlowLeftAlignmentLayout.h"
#include "MetaInfoView.h"
#include "TagViewComponent.h"
#include "Tolvek/StringMetrics.h"
#include "UI/HoverButton.h"
#include "kit/CollectionView.h"
#include "kit/Font.h"
#include "kit/Localized.h"
#include "kit/NibLoading.h"
#include "kit/ScrollView.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "navigation/Route.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

#include <QBoxLayout>
#include <QEvent>

namespace velora {

namespace {

// The panel and the chips both use this width, so the wrapping worked out in show() matches what
// is displayed.
constexpr int panelWidth = 360;

// Returns the row and hands the button out through `button`, since the caller needs both: the row
// to hide, the button for its text and clicks.
QWidget* linkRow(const QString& caption, QPointer<HoverButton>& button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 20, 0);
    auto* label = kit::TextField::label(kit::localized(caption), row);
    label->setTextColor(QColor(0x29, 0x2e, 0x33, 150));
    label->setFont(kit::systemFont(12));
    layout->addWidget(label);
    button = new HoverButton(row);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

ImageMetaInfoViewController::ImageMetaInfoViewController(std::shared_ptr<RouterProtocol> router)
    : router_(std::move(router))
{
}

ImageMetaInfoViewController::~ImageMetaInfoViewController() = default;

std::vector<ImageMetaInfoViewController::Tag> ImageMetaInfoViewController::components(const QStringList& tags)
{
    const QFont font = kit::systemFont(12, kit::FontWeight::Medium);
    std::vector<Tag> result;
    result.reserve(std::size_t(tags.size()));
    for (const QString& tag : tags) {
        // A chip is its text plus a fixed margin: text of 40 by 15 gives a chip of 60 by 21.
        const QSizeF size = sizeWithAttributes(tag, font);
        result.emplace_back(tag, QSizeF(size.width() + 20, size.height() + 6));
    }
    return result;
}

void ImageMetaInfoViewController::loadView()
{
    metaInfoView_ = new MetaInfoView;
    metaInfoView_->setObjectName(QStringLiteral("metaInfoView"));
    auto* stack = new QWidget(metaInfoView_);
    metaInfoView_->setMainStackView(stack);
    auto* rootLayout = new QVBoxLayout(metaInfoView_);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(stack);

    auto* outer = new QVBoxLayout(stack);
    outer->setContentsMargins(0, 18, 0, 0);
    outer->setSpacing(10);
    topContainer_ = new QWidget(stack);
    topContainer_->setObjectName(QStringLiteral("topContainer"));
    auto* inner = new QVBoxLayout(topContainer_);
    inner->setContentsMargins(0, 0, 0, 0);
    // linkRow() sets authorButton_, so naming the button has to come after it.
    authorContainer_ = linkRow(QStringLiteral("Author"), authorButton_, topContainer_);
    authorContainer_->setObjectName(QStringLiteral("authorContainer"));
    authorButton_->setObjectName(QStringLiteral("authorButton"));
    sourceContainer_ = linkRow(QStringLiteral("Source"), sourceButton_, topContainer_);
    sourceContainer_->setObjectName(QStringLiteral("sourceContainer"));
    sourceButton_->setObjectName(QStringLiteral("sourceButton"));
    inner->addWidget(authorContainer_);
    inner->addWidget(sourceContainer_);
    outer->addWidget(topContainer_);

    bottomContainer_ = new QWidget(stack);
    bottomContainer_->setObjectName(QStringLiteral("bottomContainer"));
    auto* bottom = new QVBoxLayout(bottomContainer_);
    bottom->setContentsMargins(0, 0, 0, 0);
    tagsCollectionView_ = new kit::CollectionView(bottomContainer_);
    tagsCollectionView_->setObjectName(QStringLiteral("tagsCollectionView"));
    tagsCollectionView_->setCollectionViewLayout(std::make_shared<CollectionViewFlowLeftAlignmentLayout>());
    tagsCollectionView_->setSelectable(true);
    // This object answers for the content, the sizes and the selection, all out of tags_.
    tagsCollectionView_->setDataSource(this);
    tagsCollectionView_->setDelegate(this);
    bottom->addWidget(tagsCollectionView_);
    outer->addWidget(bottomContainer_);
    stack->setFixedWidth(panelWidth);
    metaInfoView_->setFixedWidth(panelWidth);
    setView(metaInfoView_);
}

void ImageMetaInfoViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    viewModelSubject_.asObservable()
        .subscribe(rx::Binder<ImageMetaInfoViewModel>(
            this, [](ImageMetaInfoViewController& self, const ImageMetaInfoViewModel& model) { self.show(model); }))
        .disposed(disposeBag_);
    // Subscribed once for all models: the link is looked up in shown_ at the click, so it belongs
    // to the model on display. Without a url the click does nothing.
    authorButton_->click()
        .subscribe(rx::Binder<rx::Unit>(this, [](ImageMetaInfoViewController& self, const rx::Unit&) {
            if (self.shown_ && self.shown_->authorComponent() && self.shown_->authorComponent()->url)
                kit::Workspace::shared().open(*self.shown_->authorComponent()->url);
        }))
        .disposed(disposeBag_);
    sourceButton_->click()
        .subscribe(rx::Binder<rx::Unit>(this, [](ImageMetaInfoViewController& self, const rx::Unit&) {
            if (self.shown_ && self.shown_->sourceComponent() && self.shown_->sourceComponent()->url)
                kit::Workspace::shared().open(*self.shown_->sourceComponent()->url);
        }))
        .disposed(disposeBag_);
    tagsCollectionView_->registerItem<TagViewComponent>();
    // The chips are made for what shows; the panel opening shows them.
    metaInfoView_->installEventFilter(this);
}

bool ImageMetaInfoViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only a resize of the panel reloads here, and the event still goes on to the base class, so
    // it is not swallowed.
    if (watched == metaInfoView_ && event->type() == QEvent::Resize && tagsCollectionView_)
        tagsCollectionView_->reloadData();
    return kit::ViewController::eventFilter(watched, event);
}

void ImageMetaInfoViewController::show(const ImageMetaInfoViewModel& model)
{
    shown_ = model;
    const auto& author = model.authorComponent();
    const auto& source = model.sourceComponent();
    // A row depends on its text, not its link: a name without a url still shows, and a url without
    // a name does not.
    const bool hasAuthor = author && author->name;
    const bool hasSource = source && source->title;
    if (hasAuthor)
        authorButton_->setText(QStringLiteral("  %1  ").arg(*author->name));
    authorContainer_->setHidden(!hasAuthor);
    if (hasSource)
        sourceButton_->setText(QStringLiteral("  %1  ").arg(*source->title));
    sourceContainer_->setHidden(!hasSource);
    topContainer_->setHidden(!hasAuthor && !hasSource);

    // tags_ has to be replaced before reloadData(), as the data source methods read it.
    tags_ = components(model.tagsComponent());
    bottomContainer_->setHidden(tags_.empty());
    if (auto* scroll = tagsCollectionView_->enclosingScrollView())
        scroll->scroll(QPointF(0, 0));
    tagsCollectionView_->reloadData();
    // The chips wrap within the panel's width; the panel grows to hold every line.
    tagsCollectionView_->setFixedWidth(panelWidth);
    // The height is kept at 1 or more so that the layout pass does not run on an empty area.
    tagsCollectionView_->resize(panelWidth, std::max(1, tagsCollectionView_->height()));
    tagsCollectionView_->layoutSubtreeIfNeeded();
    // Read after the layout pass, as the number of rows depends on the width. The height is
    // rounded up, 70.4 to 71, so the last row is not cut off, and the second pass lays the chips
    // out at that final height.
    const double height = tagsCollectionView_->collectionViewLayout()->collectionViewContentSize().height();
    tagsCollectionView_->setFixedHeight(int(std::ceil(height)));
    tagsCollectionView_->layoutSubtreeIfNeeded();
    metaInfoView_->updateGeometry();
}

int ImageMetaInfoViewController::numberOfItems(kit::CollectionView&, int)
{
    return int(tags_.size());
}

std::shared_ptr<kit::CollectionViewItem> ImageMetaInfoViewController::itemForRepresentedObjectAt(
    kit::CollectionView& collectionView, const kit::IndexPath& indexPath)
{
    auto item = collectionView.makeItem(kit::reuseIdentifier<TagViewComponent>(), indexPath);
    // An index beyond tags_ leaves the text unset; a negative one becomes huge in the cast and is
    // caught by the same test.
    if (auto* field = item->textField(); field && std::size_t(indexPath.item) < tags_.size())
        field->setStringValue(tags_[std::size_t(indexPath.item)].first);
    return item;
}

std::optional<QSizeF> ImageMetaInfoViewController::sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                  const kit::IndexPath& indexPath)
{
    if (std::size_t(indexPath.item) >= tags_.size())
        return std::nullopt;
    return tags_[std::size_t(indexPath.item)].second;
}

void ImageMetaInfoViewController::didSelectItemsAt(kit::CollectionView& collectionView,
                                                   const std::set<kit::IndexPath>& indexPaths)
{
    // Deselecting at once makes the chips act as buttons: none stays selected after a click.
    collectionView.deselectItems(indexPaths);
    // Just the first path in the set's order is searched for; an empty set or an index without a
    // tag ends here.
    if (indexPaths.empty() || std::size_t(indexPaths.begin()->item) >= tags_.size())
        return;
    // Needs a router: the pointer given to the constructor must not be null.
    router_->moveNext().onNext(Route::search(tags_[std::size_t(indexPaths.begin()->item)].first, true));
}

} // namespace velora
