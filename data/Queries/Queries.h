#pragma once

#include "data/Queries/QueryProtocol.h"

#include "Model/PreviewSegment.h"

#include <QHashFunctions>

namespace velora {

// The questions the system asks of the store, one query type per entity type. Predicates and
// sort keys name the stored objects' properties.

class SectionQuery final : public QueryProtocol {
public:
    // Every section, lowest order first.
    static SectionQuery byOrder() { return {}; }

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

    // One case only, so every value is the same question.
    bool operator==(const SectionQuery&) const { return true; }
};

inline size_t qHash(const SectionQuery&, size_t seed = 0) noexcept { return seed; }

class PreviewSegmentQuery final : public QueryProtocol {
public:
    // The segments of one type.
    static PreviewSegmentQuery byType(SegmentType type);
    // The segments of collections.
    static PreviewSegmentQuery favorited();

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    enum class Case { byType, favorited };
    PreviewSegmentQuery(Case which, SegmentType type) : case_(which), type_(type) {}
    Case case_;
    SegmentType type_;
};

class CollectionQuery final : public QueryProtocol {
public:
    // The collection with that id, only while one of its images is liked.
    static CollectionQuery isLiked(const QString& id);
    // The collections with at least one liked image.
    static CollectionQuery liked();

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    enum class Case { isLiked, liked };
    CollectionQuery(Case which, QString id) : case_(which), id_(std::move(id)) {}
    Case case_;
    QString id_;
};

class ImageQuery final : public QueryProtocol {
public:
    // The images that the collection with that id lists.
    static ImageQuery byClnId(const QString& id);
    // The image with that id, only while it is liked.
    static ImageQuery isLiked(const QString& id);

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    enum class Case { byClnId, isLiked };
    ImageQuery(Case which, QString id) : case_(which), id_(std::move(id)) {}
    Case case_;
    QString id_;
};

class PackageQuery final : public QueryProtocol {
public:
    // The package of that collection, only if it holds the wallpaper of that image.
    static PackageQuery ids(const QString& clnId, const QString& imgId);

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    PackageQuery(QString clnId, QString imgId) : clnId_(std::move(clnId)), imgId_(std::move(imgId)) {}
    QString clnId_;
    QString imgId_;
};

class WallpaperQuery final : public QueryProtocol {
public:
    // The wallpapers of one package, in database order.
    static WallpaperQuery byPkgId(const QString& id);
    // In Roll order: the wallpapers on a screen now, those waiting, and all of them.
    static WallpaperQuery playing();
    static WallpaperQuery waiting();
    static WallpaperQuery ordered();

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    enum class Case { byPkgId, playing, waiting, ordered };
    WallpaperQuery(Case which, QString id) : case_(which), id_(std::move(id)) {}
    Case case_;
    QString id_;
};

class SlotQuery final : public QueryProtocol {
public:
    // The slots of the wallpaper with that id whose picture file is recorded.
    static SlotQuery byImgIdWithUrl(const QString& id);
    // Every slot, the main display's first.
    static SlotQuery sorted();

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override;

private:
    enum class Case { byImgIdWithUrl, sorted };
    SlotQuery(Case which, QString id) : case_(which), id_(std::move(id)) {}
    Case case_;
    QString id_;
};

// The stored object of any type whose primary key `id` is `id`.
struct Identity final : QueryProtocol {
    explicit Identity(QString id) : id(std::move(id)) {}

    std::optional<Predicate> predicate() const override;
    std::vector<SortDescriptor> descriptors() const override { return {}; }

    QString id;
};

} // namespace velora
