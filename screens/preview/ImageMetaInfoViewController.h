#pragma once

#include "ImageMetaInfoViewModel.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/ViewController.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

#include <QPointer>
#include <QSizeF>

#include <memory>
#include <utility>
#include <vector>

namespace velora {

class HoverButton;
class MetaInfoView;
class RouterProtocol;
namespace kit {
class CollectionView;
}

// The author and source links and the tag chips of the current image; a chip searches its tag.
class ImageMetaInfoViewController : public kit::ViewController,
                                    public kit::CollectionViewDataSource,
                                    public kit::CollectionViewDelegate {
    Q_OBJECT
public:
    using Tag = std::pair<QString, QSizeF>;

    explicit ImageMetaInfoViewController(std::shared_ptr<RouterProtocol> router);
    ~ImageMetaInfoViewController() override;

    // Shown from the view's load on; earlier ones are not kept.
    rx::AnyObserver<ImageMetaInfoViewModel> viewModel() const { return viewModelSubject_.asObserver(); }

    // Chip sizes: the text in the system font of 12 points, medium, plus 20 by 6.
    static std::vector<Tag> components(const QStringList& tags);

    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                        const kit::IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& indexPath) override;
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const ImageMetaInfoViewModel& viewModel);

    std::shared_ptr<RouterProtocol> router_;
    QPointer<kit::CollectionView> tagsCollectionView_;
    QPointer<MetaInfoView> metaInfoView_;
    QPointer<HoverButton> authorButton_;
    QPointer<HoverButton> sourceButton_;
    QPointer<QWidget> topContainer_;
    QPointer<QWidget> authorContainer_;
    QPointer<QWidget> sourceContainer_;
    QPointer<QWidget> bottomContainer_;
    std::vector<Tag> tags_;
    // The model on show, which the links open.
    std::optional<ImageMetaInfoViewModel> shown_;
    rx::PublishSubject<ImageMetaInfoViewModel> viewModelSubject_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
