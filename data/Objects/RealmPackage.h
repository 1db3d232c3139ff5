#pragma once

#include "data/Objects/RealmSegment.h"
#include "data/Objects/RealmWallpaper.h"

#include "Model/Package.h"
#include "Model/PackageSegment.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// A collection put into the Roll, with its pictures in order.
class RealmPackage : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmPackage"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmPackage();
    explicit RealmPackage(const Package& entity);
    explicit RealmPackage(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<RealmSegment> segment() const;
    Date createDate() const { return date(QStringLiteral("createDate")); }
    Date updateDate() const { return date(QStringLiteral("updateDate")); }
    std::vector<RealmWallpaper> wallpapers() const;

    // None without a segment.
    std::optional<PackageSegment> entitySegment() const;
    // None without a segment; wallpapers that cannot be rebuilt are left out.
    std::optional<Package> entity() const;
};

} // namespace velora
