/*
 * Shows one section as a background picture with a scrolling grid of previews over it. loadView
 * builds the widgets; viewDidLoad then registers the reusable views and binds the view model's
 * streams. A new list of entries is copied into items_ and followed by a reload, and the data
 * source methods answer from that copy. The section's title reaches the header by way of the
 * window title, and a selection goes to the chosen entry's view model.
 */
#include "ExploreSectionViewController.h"

#include "UI/ScrollView.h"
#include "kit/FlowLayout.h"
#include "kit/NibLoading.h"
#include "kit/TextField.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"
#include "screens/explore/CategoryListCollectionViewHeader.h"
#include "screens/explore/ExploreSectionCollectionItem.h"

#include <QGridLayout>
#include <QPixmap>

namespace velora {

ExploreSectionViewController::ExploreSectionViewController(std::shared_ptr<ExploreSectionViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

ExploreSectionViewController::~ExploreSectionViewController()
{
    // The bindings end first, so that no late value reaches a controller being destroyed. Clearing
    // the data source and delegate then keeps a collection view that outlives the controller from
    // calling into it.
    disposeBag_ = rx::DisposeBag();
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

QString ExploreSectionViewController::identifier(Section::Style style)
{
    // viewDidLoad registers items and itemForRepresentedObjectAt asks for them under this text, so
    // both have to take it from here.
    return toString(style) + QStringLiteral("ReuseIdentifier");
}

void ExploreSectionViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("exploreSection"));
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    backgroundImageView_ = new kit::ImageView(root);
    backgroundImageView_->setObjectName(QStringLiteral("backgroundImageView"));
    backgroundImageView_->setImageScaling(kit::ImageView::Scaling::ProportionallyUpOrDown);
    auto* scroll = new ScrollView(root);
    scroll->setObjectName(QStringLiteral("scrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Neither the scroll view nor its viewport paints a background; otherwise they would hide the
    // picture that shares their grid cell.
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    collectionView_ = new kit::CollectionView;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setSelectable(true);
    auto layout = std::make_shared<kit::FlowLayout>();
    layout->setItemSize({180, 210});
    layout->setMinimumInteritemSpacing(40);
    layout->setMinimumLineSpacing(40);
    layout->setSectionInset({40, 80, 40, 80});
    collectionView_->setCollectionViewLayout(layout);
    scroll->setDocumentView(collectionView_);
    // Both widgets take cell 0, 0 and so the same area. The scroll view was made later, which puts
    // it in front of the picture.
    grid->addWidget(backgroundImageView_, 0, 0);
    grid->addWidget(scroll, 0, 0);
    setView(root);
}

void ExploreSectionViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // Set before the bindings below, since a driver may deliver a value on subscription and the
    // handlers reload the collection view.
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    collectionView_->registerSupplementaryView<CategoryListCollectionViewHeader>(kit::elementKindSectionHeader);
    // A separate identifier per style keeps recycled items apart: one built with the 160 frame for
    // circular is not handed to an entry of a style that has the 180 frame.
    for (Section::Style style : {Section::Style::carousel, Section::Style::circular, Section::Style::rectangular,
                                 Section::Style::grid}) {
        const bool circular = style == Section::Style::circular;
        collectionView_->registerItem([circular] { return std::make_shared<ExploreSectionCollectionItem>(circular); },
                                      identifier(style));
    }
    viewModel_->image()
        .drive(rx::Binder<QImage>(backgroundImageView_.data(), [](kit::ImageView& view, const QImage& image) {
            // A null image becomes an empty icon, which takes an earlier background away instead
            // of leaving it in place.
            view.setImage(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        }))
        .disposed(disposeBag_);
    viewModel_->title()
        .drive(rx::Binder<std::optional<QString>>(this, [](ExploreSectionViewController& controller,
                                                            const std::optional<QString>& title) {
            // The window title has to be set before the reload, because the header made during it
            // reads its text from there.
            controller.view()->setWindowTitle(title.value_or(QString()));
            controller.collectionView_->reloadData();
        }))
        .disposed(disposeBag_);
    rx().viewWillAppear().subscribe(viewModel_->displayed()).disposed(disposeBag_);
    viewModel_->items()
        .drive(rx::Binder<std::vector<ExploreSectionItemViewModel>>(
            this, [](ExploreSectionViewController& controller, const std::vector<ExploreSectionItemViewModel>& items) {
                // The new list has to be in place before the reload, which asks for the count and
                // the items again.
                controller.items_ = items;
                controller.collectionView_->reloadData();
            }))
        .disposed(disposeBag_);
}

int ExploreSectionViewController::numberOfItems(kit::CollectionView&, int)
{
    // The section number is not looked at: the entries form a single section.
    return int(items_.size());
}

std::shared_ptr<kit::CollectionViewItem> ExploreSectionViewController::itemForRepresentedObjectAt(
    kit::CollectionView& collectionView, const kit::IndexPath& indexPath)
{
    // at() throws on an index outside the list, so the index has to fit the count given by
    // numberOfItems. A negative one turns into a huge unsigned number and throws too.
    const auto& model = items_.at(std::size_t(indexPath.item));
    auto item = collectionView.makeItem<ExploreSectionCollectionItem>(identifier(model.style), indexPath);
    if (item)
        item->setValue(model);
    return item;
}

QWidget* ExploreSectionViewController::viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                                                         const kit::IndexPath& indexPath)
{
    // A null header skips the label lookup and is returned as it is. Headers are registered only
    // for the section header kind.
    QWidget* header = collectionView.makeSupplementaryView(kind, kit::reuseIdentifier<CategoryListCollectionViewHeader>(), indexPath);
    // The header's own text names the category list; here it names the section.
    if (auto* label = header ? header->findChild<kit::TextField*>(QStringLiteral("titleLabel")) : nullptr)
        label->setStringValue(view()->windowTitle());
    return header;
}

std::optional<QSizeF> ExploreSectionViewController::referenceSizeForHeaderInSection(kit::CollectionView& collectionView,
                                                                                     kit::CollectionViewLayout&, int)
{
    // The width is read at the moment the layout asks, so the header spans the collection view as
    // wide as it is then.
    return QSizeF(collectionView.width(), headerHeight);
}

void ExploreSectionViewController::didSelectItemsAt(kit::CollectionView& collectionView,
                                                    const std::set<kit::IndexPath>& indexPaths)
{
    // Deselecting at once makes a preview act like a button, with no lasting mark of the choice.
    collectionView.deselectItems(indexPaths);
    if (indexPaths.empty())
        return;
    // Only the first path in the set's order is opened, and the rest are ignored. With 4 entries,
    // index 4 opens nothing.
    const int index = indexPaths.begin()->item;
    if (index >= 0 && std::size_t(index) < items_.size())
        items_[std::size_t(index)].didSelectItem();
}

} // namespace velora
