/*
 * Declares the four sections that make up the Roll screen, together with the sizes and offsets
 * meant for their headers. Each section answers the collection view's questions about insets, item
 * size, count, cells and headers. Header size and offset are handed to the constructor and
 * returned unchanged; pictures and titles are read from a shared view model when asked for. The
 * screen header and the introduction have no items, so their item methods must not be called.
 */
#pragma once

#include "screens/roll/RollSection.h"

#include <limits>

namespace velora {

class RollViewModelHeader;
class RollViewModelMainSection;
class RollViewModelTopSection;

// Header sizes and offsets of the four sections.
namespace rollSectionMetrics {
// Leaves the width open. It has to be replaced by a real width before any conversion to int,
// because C++ leaves converting infinity undefined.
constexpr double infinite = std::numeric_limits<double>::infinity();
// inline gives the program one shared object instead of a copy in each source that includes the
// header.
inline const QSizeF headerSize{infinite, 60};
inline const QSizeF contentHeaderSize{infinite, 80};
inline const QSizeF introHeaderSize{infinite, 500};
// Matches the 60 height of headerSize with the sign turned; when one changes, check the other.
constexpr double headerOffset = -60;
constexpr double topOffset = 0;
constexpr double mainOffset = -60;
constexpr double introOffset = 0;
} // namespace rollSectionMetrics

// The screen header: title, times and the player and settings buttons; no items.
class RollSectionHeader final : public RollSection {
public:
    RollSectionHeader(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelHeader> header);

    kit::EdgeInsets insets() const override { return {90, 80, 0, 80}; }
    // Stops the program, as item() does; both rely on the count below being 0.
    QSizeF itemSize() const override;
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    // Raising this above 0 would lead the collection view into item(), which ends in fatal.
    int numberOfItems() const override { return 0; }
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView&, const kit::IndexPath&) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    // Dereferenced without a test when the header view is built, so it must not be null.
    std::shared_ptr<RollViewModelHeader> header_;
};

// The pictures now on the desktops.
class RollSectionTopContent final : public RollSection {
public:
    RollSectionTopContent(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelTopSection> section);

    kit::EdgeInsets insets() const override { return {65, 80, 0, 80}; }
    // Same cell size as the waiting pictures below, so the two grids line up.
    QSizeF itemSize() const override { return {180, 120}; }
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    int numberOfItems() const override;
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    // Must be set: the count, the cells and the header title are all read through it.
    std::shared_ptr<RollViewModelTopSection> section_;
};

// The pictures waiting in the Roll, with the shuffle switch in its header.
class RollSectionMainContent final : public RollSection {
public:
    RollSectionMainContent(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelMainSection> section);

    // Room below only when there are pictures.
    kit::EdgeInsets insets() const override;
    QSizeF itemSize() const override { return {180, 120}; }
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    int numberOfItems() const override;
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    // Must not be null; even insets() reads it, to see whether any pictures wait.
    std::shared_ptr<RollViewModelMainSection> section_;
};

// The explanation shown while nothing waits; no items.
class RollSectionIntro final : public RollSection {
public:
    // Takes no view model, since the text comes from a bundled resource.
    RollSectionIntro(QSizeF headerSize, double headerOffset);

    // The bottom inset is fixed here, unlike that of the waiting pictures, which falls to 0 when
    // their list is empty.
    kit::EdgeInsets insets() const override { return {0, 80, 80, 80}; }
    QSizeF itemSize() const override;
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    // Has to stay 0, because itemSize() and item() stop the program.
    int numberOfItems() const override { return 0; }
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView&, const kit::IndexPath&) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
};

} // namespace velora
