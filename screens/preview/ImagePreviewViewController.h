#pragma once

#include "ImagePreviewViewModel.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class ComponentImageView;

// One image of a collection at full width with its neighbours a slide away, the actions on it,
// the set-desktop buttons of the attached screens and the meta-information panel.
class ImagePreviewViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit ImagePreviewViewController(std::shared_ptr<ImagePreviewViewModel> viewModel);
    ~ImagePreviewViewController() override;

    const std::shared_ptr<ImagePreviewViewModel>& viewModel() const { return viewModel_; }

    // The single-click recogniser's action.
    void singleClickAction();
    // The picture views, left neighbour, current and right neighbour.
    const std::vector<ComponentImageView*>& imageViews() const;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using ItemPtr = ImagePreviewViewModel::ItemPtr;
    using Neighbors = ImagePreviewViewModel::Neighbors;
    struct Outlets;

    void layoutView();
    // Where the meta panel goes for its constraints now.
    QRect metaInfoFrame() const;
    void setupAppearance();
    void setupBindings();
    void bindItem(const ItemPtr& item);
    void showItems(const ItemPtr& current, const Neighbors& neighbors);
    void placeAnew(const ItemPtr& current, const ItemPtr& left, const ItemPtr& right);
    void completeSlide(const ItemPtr& current, const ItemPtr& left, const ItemPtr& right, int offset, bool backward);
    ComponentImageView* componentImageView();
    void setAllComponentsVisible(bool visible);
    void compressMetaInfo(bool compressed);
    void setInfoButtonAppearance(bool compressed);
    void showSingleScreen(const desktop::Screen& screen);
    void showScreens(const QList<desktop::Screen>& screens);
    void removeScreenButtons();

    std::shared_ptr<ImagePreviewViewModel> viewModel_;
    std::unique_ptr<Outlets> d_;
    ItemPtr leftItem_;
    ItemPtr currentItem_;
    ItemPtr rightItem_;
    rx::DisposeBag setDesktopDisposeBag_;
    rx::DisposeBag selectedImageDisposeBag_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
