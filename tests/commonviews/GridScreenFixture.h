/*
 * Provides numbered tiles, sections, cells and two concrete controllers for exercising the
 * abstract grid and section controllers. A controller keeps the stream it is given and connects it
 * only in setupBindings, where callbacks write each tile's number into its cell. Those
 * subscriptions go into the controller's dispose bag and end with it. The query counters sit in
 * overrides that pass the call on to the base class, so counting does not change the answers.
 */
#pragma once

#include "UI/AbstractGridViewController.h"
#include "UI/AbstractSectionViewController.h"
#include "kit/TextField.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora::test {

// A numbered element that counts nothing itself: tests subscribe to `selected`.
class Tile : public GridElementViewModel {
public:
    explicit Tile(int number) : number(number) {}
    const int number;
};

// Holds no state; it only tells the controller template which element type to use.
struct TilesViewModel {
    using Element = Tile;
};

struct TileSection {
    using Element = Tile;
    QString title;
    std::vector<std::shared_ptr<Tile>> tiles;
    // Returns a new vector on each call, but its pointers share the same tiles, so a subscription
    // to a tile holds across calls.
    std::vector<std::shared_ptr<Tile>> items() const { return tiles; }
};

struct SectionsViewModel {
    using Section = TileSection;
};

// Numbers run on from `first`: makeTiles(3) gives 1, 2, 3 and makeTiles(2, 4) gives 4, 5. By
// default item i therefore shows i + 1. A count of zero gives an empty vector.
inline std::vector<std::shared_ptr<Tile>> makeTiles(int count, int first = 1)
{
    std::vector<std::shared_ptr<Tile>> tiles;
    for (int i = 0; i < count; ++i)
        tiles.push_back(std::make_shared<Tile>(first + i));
    return tiles;
}

// The screen's one large header.
class BannerHeader : public QLabel {
    Q_OBJECT
public:
    BannerHeader()
    {
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("Header"));
    }
};

// A square tile with its number.
class NumberCell : public kit::CollectionViewItem {
    Q_OBJECT
protected:
    void loadView() override
    {
        auto* view = new QWidget;
        // Without this a plain QWidget does not fill itself with the palette's window colour set
        // below.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, QColor(0xdd, 0xe3, 0xea));
        view->setPalette(palette);
        auto* label = kit::TextField::label({}, view);
        auto* layout = new QVBoxLayout(view);
        // The stretch takes the spare height and pushes the number to the bottom of the tile.
        layout->addStretch();
        layout->addWidget(label);
        // Makes the label the one that textField() returns, which the binding callbacks write to.
        setTextField(label);
        setView(view);
    }
};

// A section's title line.
class SectionTitle : public QLabel, public kit::CollectionViewElement {
    Q_OBJECT
};

// Binds `source` to the grid, numbering each cell; counts the count queries.
class TileGridController : public AbstractGridViewController<TilesViewModel, BannerHeader, NumberCell> {
public:
    explicit TileGridController(rx::Observable<Elements> source)
        : AbstractGridViewController(std::make_shared<TilesViewModel>()), source_(std::move(source))
    {
    }
    int countQueries = 0;
    int numberOfItems(kit::CollectionView& view, int section) override
    {
        ++countQueries;
        return AbstractGridViewController::numberOfItems(view, section);
    }
    using AbstractGridViewController::scrollView;

protected:
    void setupBindings() override
    {
        AbstractGridViewController::setupBindings();
        // Called in three steps: the binder takes the stream, then the function that configures a
        // cell, and returns the subscription to dispose.
        items()(source_)([](int, const std::shared_ptr<Tile>& tile, NumberCell& cell) {
            cell.textField()->setStringValue(QString::number(tile->number));
        }).disposed(disposeBag);
    }

    rx::Observable<Elements> source_;
};

} // namespace velora::test

namespace velora::test {

// Binds one stream to both section binders, as the library collection screen does; counts the
// section-count queries (one per reload).
class TileSectionsController : public AbstractSectionViewController<SectionsViewModel, BannerHeader> {
public:
    explicit TileSectionsController(rx::Observable<Sections> source)
        : AbstractSectionViewController(std::make_shared<SectionsViewModel>()), source_(std::move(source))
    {
    }
    int sectionQueries = 0;
    int numberOfSections(kit::CollectionView& view) override
    {
        ++sectionQueries;
        return AbstractSectionViewController::numberOfSections(view);
    }
    using AbstractSectionViewController::headerInsets;
    using AbstractSectionViewController::sectionInsets;

protected:
    void setupBindings() override
    {
        // Cells and titles are bound by separate subscriptions to the same stream, so a stream
        // that does work on subscription does it twice.
        items<NumberCell>()(source_)(
            [](int, const std::shared_ptr<TileSection>&, const std::shared_ptr<Tile>& tile, NumberCell& cell) {
                cell.textField()->setStringValue(QString::number(tile->number));
            })
            .disposed(disposeBag);
        sectionHeaders<SectionTitle>()(source_)([](int, const std::shared_ptr<TileSection>& section, SectionTitle& title) {
            title.setText(section->title);
        }).disposed(disposeBag);
    }

private:
    rx::Observable<Sections> source_;
};

// Tile numbers continue across sections: {3, 2} gives "Section 1" with tiles 1 to 3 and "Section
// 2" with 4 and 5. A count of zero keeps its titled section but leaves it empty and uses up no
// numbers.
inline std::vector<std::shared_ptr<TileSection>> makeSections(std::vector<int> counts)
{
    std::vector<std::shared_ptr<TileSection>> sections;
    int next = 1;
    for (size_t i = 0; i < counts.size(); ++i) {
        sections.push_back(std::make_shared<TileSection>(
            TileSection{QStringLiteral("Section %1").arg(i + 1), makeTiles(counts[i], next)}));
        next += counts[i];
    }
    return sections;
}

} // namespace velora::test
