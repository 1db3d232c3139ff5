/*
 * Provides what tests of the collection view share: numbered tiles, section headers, a data source
 * and a delegate that record their calls, and a window with all of it connected. Grid registers
 * the tile and header classes under the identifiers "tile" and "header", and RecordingDataSource
 * asks the view for elements by the same two strings, so they must change together. A test sets
 * counts, lets the view lay out, and then compares the logs and reuse counters with what it
 * expected the view to ask for.
 */
#pragma once

#include "kit/ClipView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/CollectionViewElement.h"
#include "kit/CollectionViewItem.h"
#include "kit/FlowLayout.h"
#include "kit/ScrollView.h"
#include "kit/Window.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>

namespace velora::test {

// A tile numbered in its lower left corner; counts how often it was prepared for reuse.
class TileItem : public kit::CollectionViewItem {
    Q_OBJECT
public:
    int reuses = 0;

    void prepareForReuse() override
    {
        ++reuses;
        // Clears the old number, so a recycled tile shows nothing until the data source numbers it
        // again.
        textField()->setStringValue({});
    }

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        // A child QWidget does not paint its palette's window colour unless this is set.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, QColor(0xdd, 0xe3, 0xea));
        view->setPalette(palette);
        auto* label = kit::TextField::label({}, view);
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(14, 10, 14, 10);
        // The stretch takes all spare height and pushes the label to the bottom.
        layout->addStretch();
        layout->addWidget(label);
        // Makes the label reachable through textField(), which both prepareForReuse() and the data
        // source use.
        setTextField(label);
        setView(view);
    }
};

// A section header that counts its reuses and keeps the attributes it was last placed with.
class HeaderLabel : public QLabel, public kit::CollectionViewElement {
    Q_OBJECT
public:
    int reuses = 0;
    // A copy, so it can be compared after the layout has moved on.
    kit::LayoutAttributes applied;

    void prepareForReuse() override { ++reuses; }
    void apply(const kit::LayoutAttributes& attributes) override { applied = attributes; }
};

// A data source that logs every question it is asked, in order: "sections", "items 0",
// "item 0-3", "header 0".
class RecordingDataSource : public kit::CollectionViewDataSource {
public:
    explicit RecordingDataSource(std::vector<int> counts) : counts(std::move(counts)) {}

    int numberOfSections(kit::CollectionView&) override
    {
        calls << QStringLiteral("sections");
        return static_cast<int>(counts.size());
    }
    // Logs first, then runs the hook, then reads the count. A hook that changes counts therefore
    // affects the very answer being given. The section must be an index into counts.
    int numberOfItems(kit::CollectionView& view, int section) override
    {
        calls << QStringLiteral("items %1").arg(section);
        if (onCount)
            onCount(view);
        return counts[static_cast<size_t>(section)];
    }
    // Gets the tile from the view, so recycling takes place as in real use. Numbers start at 1:
    // item 0-3 shows "4". A null item is passed back unchanged.
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const kit::IndexPath& path) override
    {
        calls << QStringLiteral("item %1-%2").arg(path.section).arg(path.item);
        auto item = view.makeItem(QStringLiteral("tile"), path);
        if (item && item->textField())
            item->textField()->setStringValue(QString::number(path.item + 1));
        return item;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& view, const QString& kind,
                                               const kit::IndexPath& path) override
    {
        calls << QStringLiteral("header %1").arg(path.section);
        // The class registered for "header" must be a QLabel, as the cast result is used at once.
        auto* header = qobject_cast<QLabel*>(view.makeSupplementaryView(kind, QStringLiteral("header"), path));
        header->setText(QStringLiteral("Section %1").arg(path.section + 1));
        return header;
    }

    // The item requests only, in order.
    QStringList itemCalls() const { return calls.filter(QStringLiteral("item ")); }

    std::vector<int> counts;
    QStringList calls;
    // Optional; runs in the middle of a count request, so a test can act on the view or the counts
    // at that point.
    std::function<void(kit::CollectionView&)> onCount;
};

// A selection log.
class RecordingDelegate : public kit::CollectionViewDelegate {
public:
    void didSelectItemsAt(kit::CollectionView&, const std::set<kit::IndexPath>& paths) override
    {
        selected.push_back(paths);
    }
    void didDeselectItemsAt(kit::CollectionView&, const std::set<kit::IndexPath>& paths) override
    {
        deselected.push_back(paths);
    }
    // One entry for each call, so the length also tells how many notifications came.
    std::vector<std::set<kit::IndexPath>> selected;
    std::vector<std::set<kit::IndexPath>> deselected;
};

// A window whose content is a scroll view over a flow-laid collection view of tiles.
struct Grid {
    // Connects everything but does not show the window; that is left to the test. The data source
    // is attached last, when the layout, the registrations and the delegate are already in place.
    explicit Grid(std::vector<int> counts, QSize size = {1200, 800})
        : window(QRect(QPoint(0, 0), size)), source(std::move(counts))
    {
        scrollView = new kit::ScrollView;
        // Without scroll bars the visible area keeps the full window size, so the number of tiles
        // per line does not depend on the platform style.
        scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        collectionView = new kit::CollectionView;
        scrollView->setDocumentView(collectionView);
        window.setContentView(scrollView);
        layout = std::make_shared<kit::FlowLayout>();
        // At the default width of 1200 a line holds five tiles: 5 * 180 + 4 * 40 = 1060 of the
        // 1140 px between the insets.
        layout->setItemSize({180, 180});
        layout->setMinimumInteritemSpacing(40);
        layout->setMinimumLineSpacing(40);
        layout->setSectionInset({40, 30, 30, 30});
        collectionView->setCollectionViewLayout(layout);
        collectionView->registerItem<TileItem>(QStringLiteral("tile"));
        collectionView->registerSupplementaryView<HeaderLabel>(kit::elementKindSectionHeader, QStringLiteral("header"));
        collectionView->setDelegate(&delegate);
        collectionView->setDataSource(&source);
    }

    kit::Window window;
    RecordingDataSource source;
    RecordingDelegate delegate;
    kit::ScrollView* scrollView = nullptr;
    kit::CollectionView* collectionView = nullptr;
    std::shared_ptr<kit::FlowLayout> layout;
};

} // namespace velora::test
