#pragma once

#include "kit/IndexPath.h"
#include "kit/LayoutAttributes.h"
#include "kit/Nib.h"
#include "kit/NibLoading.h"
#include "kit/ReusePool.h"
#include "rx/Disposable.h"

#include <QFlags>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velora::kit {

class CollectionViewDataSource;
class CollectionViewDelegate;
class CollectionViewItem;
class CollectionViewLayout;
class ClipView;
class ScrollView;

// Shows the items and supplementary views its layout places, as child widgets at their
// frames stacked by zIndex, usually as the document view of a ScrollView: the side across
// the layout's scroll direction follows the clip, the other is the layout's content size (at
// least the clip's, so that a press below the last item still lands here).
//
// Layout passes: reloadData() only marks the data stale and asks for a pass, which runs at the
// next turn of the main scheduler when the view shows in a shown window, else once it shows;
// layoutSubtreeIfNeeded() runs it at once. A pass after a reload asks the data source for the
// number of sections and of items in each once, prepares the layout, and makes elements only
// for what every enclosing clip lets show. Scrolling and resizing make the elements that came
// into view and pool those that left, without asking for counts. A reload asked during a pass
// waits for a pass of its own.
class CollectionView : public QWidget {
    Q_OBJECT
public:
    enum ScrollPosition {
        None = 0,
        Top = 1 << 0,
        CenteredVertically = 1 << 1,
        Bottom = 1 << 2,
        NearestHorizontalEdge = 1 << 3,
        Left = 1 << 4,
        CenteredHorizontally = 1 << 5,
        Right = 1 << 6,
        NearestVerticalEdge = 1 << 7,
    };
    Q_DECLARE_FLAGS(ScrollPositions, ScrollPosition)

    using ItemFactory = ReusePool::ItemFactory;
    using ViewFactory = ReusePool::ViewFactory;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    // Neither is owned; each must outlive the collection view or be unset first.
    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CollectionViewDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    // Registrations under an identifier; a later one replaces the earlier.
    void registerItem(ItemFactory factory, const QString& identifier);
    void registerItemNib(const Nib& nib, const QString& identifier);
    void registerSupplementaryView(ViewFactory factory, const QString& kind, const QString& identifier);
    void registerSupplementaryNib(const Nib& nib, const QString& kind, const QString& identifier);
    template<class T>
    void registerItem(const QString& identifier = reuseIdentifier<T>())
    {
        registerItem([] { return std::static_pointer_cast<CollectionViewItem>(std::make_shared<T>()); }, identifier);
    }
    template<class T>
    void registerSupplementaryView(const QString& kind, const QString& identifier = reuseIdentifier<T>())
    {
        registerSupplementaryView([] { return static_cast<QWidget*>(new T); }, kind, identifier);
    }

    // A pooled item of that identifier after its prepareForReuse(), or a new one, already at the
    // frame of `indexPath`. An identifier never registered loads the main-bundle nib of that
    // name; when there is none the program stops.
    std::shared_ptr<CollectionViewItem> makeItem(const QString& identifier, const IndexPath& indexPath);
    template<class T>
    std::shared_ptr<T> makeItem(const QString& identifier, const IndexPath& indexPath)
    {
        return std::dynamic_pointer_cast<T>(makeItem(identifier, indexPath));
    }
    QWidget* makeSupplementaryView(const QString& kind, const QString& identifier, const IndexPath& indexPath);

    void reloadData();
    // The counts the data source gave at the last pass.
    int numberOfSections() const { return static_cast<int>(counts_.size()); }
    int numberOfItems(int section) const;

    std::shared_ptr<CollectionViewItem> item(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<CollectionViewItem>> visibleItems() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    QWidget* supplementaryView(const QString& kind, const IndexPath& indexPath) const;

    bool needsLayout() const;
    void setNeedsLayout();
    void layoutSubtreeIfNeeded();

    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    const std::set<IndexPath>& selectionIndexPaths() const { return selection_; }
    // By code: the delegate hears nothing.
    void selectItems(const std::set<IndexPath>& indexPaths, ScrollPositions scrollPosition = None);
    void deselectItems(const std::set<IndexPath>& indexPaths);

    // Index paths beyond the counts are left out; with none left nothing moves.
    void scrollToItems(const std::set<IndexPath>& indexPaths, ScrollPositions scrollPosition, bool animated = false);

    // The stops of the Tab key inside the collection, in the order they are seen: per section
    // the controls of its header, one item with the controls inside it, then those of its
    // footer. The item is the one the keyboard was last at in that section, else the first
    // shown; arrows move between items (Left and Right in order, Up and Down to the nearest item
    // above or below), Space and Return press the item, which selects it as a click does.
    QList<QWidget*> tabStops();

    ScrollView* enclosingScrollView() const;
    // The part of the view that every enclosing clip lets show.
    QRectF visibleRect() const;

protected:
    // Every mouse press in the view, on empty space or on an item that let it through. The base
    // selects the pressed item or, on empty space, deselects all.
    virtual void mouseDown(QMouseEvent& event);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class CollectionViewLayout;

    struct ElementKey {
        QString kind;   // empty for items
        IndexPath indexPath;
        bool operator<(const ElementKey& other) const
        {
            return indexPath != other.indexPath ? indexPath < other.indexPath : kind < other.kind;
        }
    };

    void layoutInvalidated();
    void schedulePass();
    void runPass();
    void readCounts();
    void fitToClip(bool followOnly);
    QRectF clipBounds() const;
    void boundsChanged();
    void updateVisibleElements();
    void place(QWidget& view, const LayoutAttributes& attributes);
    LayoutAttributes attributesFor(const ElementKey& key) const;
    bool exists(const IndexPath& indexPath) const;
    void pool(const ElementKey& key);
    void watchClips();
    void setSelection(const std::set<IndexPath>& selection, bool notify);
    void scrollToRect(const QRectF& target, ScrollPositions position, bool animated);
    // The keyboard's way through the items (CollectionViewKeyboard.cpp). A stop is a widget, or
    // an item or a header or footer (`kind`) not made yet, made and scrolled in as the keyboard
    // comes to it.
    struct KeyboardStop {
        QWidget* widget = nullptr;
        IndexPath item;
        QString kind;
    };
    std::vector<KeyboardStop> keyboardStops();
    bool focusStop(const KeyboardStop& stop, Qt::FocusReason reason);
    // From `from` on, the first of `stops` that takes the focus, going by `step`.
    bool focusFrom(const std::vector<KeyboardStop>& stops, std::ptrdiff_t from, int step, Qt::FocusReason reason);
    bool focusSupplementary(const QString& kind, const IndexPath& indexPath, bool lastStop);
    void prepareForKeyboard(QWidget& view, bool isItem);
    std::optional<IndexPath> itemHolding(const QWidget* widget) const;
    void appendStops(QWidget& element, QList<QWidget*>& stops);
    bool moveFocus(QWidget* from, bool next);
    bool leave(bool next);
    bool focusItem(const IndexPath& indexPath, bool lastStop = false);
    std::optional<IndexPath> itemBeside(const IndexPath& from, int key) const;
    void trackFocus(QWidget* now);

    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    std::shared_ptr<CollectionViewLayout> layout_;

    ReusePool pool_;

    std::vector<int> counts_;
    std::map<IndexPath, std::shared_ptr<CollectionViewItem>> items_;
    std::map<ElementKey, QPointer<QWidget>> supplementaryViews_;
    // The kinds of header and footer, and any other supplementary kind the layout has placed:
    // the keyboard finds those scrolled away.
    std::set<QString> placedKinds_{elementKindSectionHeader, elementKindSectionFooter};
    // The attributes of the pass under way, so that makeItem() finds its frame without asking.
    const std::map<ElementKey, LayoutAttributes>* passAttributes_ = nullptr;

    bool stale_ = true;
    bool layoutValid_ = false;
    bool passRequested_ = false;
    bool everPassed_ = false;
    int callDepth_ = 0;
    bool reloadDuringCall_ = false;
    bool fitting_ = false;
    rx::Disposable scheduledPass_;
    std::vector<QMetaObject::Connection> clipConnections_;

    bool selectable_ = false;
    std::set<IndexPath> selection_;
    // Per section, the item the keyboard was last at.
    std::map<int, IndexPath> keyboardItems_;
    // Of them, the one the keyboard was last at.
    std::optional<IndexPath> keyboardItem_;
    // The focus was in an element put away by a pass: the collection holds it until the element's
    // item shows again, rather than chase another item through scrolls from within the pass.
    bool focusParked_ = false;
    bool parking_ = false;
    void parkFocus(QWidget& leaving);
    void unparkFocus();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CollectionView::ScrollPositions)

} // namespace velora::kit
