#pragma once

#include "kit/CollectionViewDataSource.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"
#include "screens/roll/RollCollectionViewDelegateFlowLayout.h"

#include <QPointer>
#include <memory>
#include <vector>

class QShortcut;

namespace velora {

class EmptyViewPlaceholder;
class ReactiveCollectionView;
class RollIntroView;
class RollSection;
class RollSettingsContainer;
class RollViewControllerSettings;
namespace kit {
class PanelFocus;
}
class RollViewModel;
class ScrollView;
struct Placement;

// The Roll tab: the header, the pictures on the desktops and those waiting, in one list; the
// settings panel that opens under the header's settings button; the explanation shown while
// nothing is on a desktop, and the placeholder while offline too.
class RollViewController final : public kit::ViewController,
                                 public kit::CollectionViewDataSource,
                                 public RollCollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit RollViewController(std::shared_ptr<RollViewModel> viewModel);
    ~RollViewController() override;

    const std::shared_ptr<RollViewModel>& viewModel() const { return viewModel_; }
    ScrollView* scrollView() const { return scrollView_; }
    ReactiveCollectionView* collectionView() const;
    RollSettingsContainer* settingsContainer() const { return settingsContainer_; }
    RollIntroView* introView() const { return introView_; }
    const std::shared_ptr<RollViewControllerSettings>& settingsViewController() const { return settingsViewController_; }
    const std::vector<std::shared_ptr<RollSection>>& sections() const { return sections_; }

    int numberOfSections(kit::CollectionView& collectionView) override;
    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override;
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath) override;

    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& indexPath) override;
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int section) override;
    double headerOffsetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int section) override;
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, int section) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void setupCollectionView();
    void setupBindings();
    void reloadCollectionView();
    void placeSettings(const Placement& placement);
    void settingsViewCompressed(bool compressed, const Placement& placement);
    EmptyViewPlaceholder* placeholderView();
    // The section at `index`, or none past the end of a list that shrank.
    RollSection* section(int index) const;

    std::shared_ptr<RollViewModel> viewModel_;
    std::shared_ptr<RollViewControllerSettings> settingsViewController_;
    ScrollView* scrollView_ = nullptr;
    QPointer<ReactiveCollectionView> collectionView_;
    EmptyViewPlaceholder* placeholderView_ = nullptr;
    RollSettingsContainer* settingsContainer_ = nullptr;
    // Escape closes the open panel; while the panel is closed Escape goes on to the window.
    QShortcut* closeSettingsShortcut_ = nullptr;
    kit::PanelFocus* settingsFocus_ = nullptr;
    RollIntroView* introView_ = nullptr;
    std::vector<std::shared_ptr<RollSection>> sections_;
    rx::DisposeBag timerDisposeBag_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
