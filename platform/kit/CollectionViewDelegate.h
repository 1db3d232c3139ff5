#pragma once

#include "kit/EdgeInsets.h"
#include "kit/IndexPath.h"

#include <QSizeF>
#include <optional>
#include <set>

namespace velora::kit {

class CollectionView;
class CollectionViewLayout;

// Hears selection changes made by the user, and answers a flow layout's questions. An
// unanswered question (nothing) leaves the layout's own value. A layout with questions of its
// own asks them through an interface the delegate also implements.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;

    virtual void didSelectItemsAt(CollectionView&, const std::set<IndexPath>&) {}
    virtual void didDeselectItemsAt(CollectionView&, const std::set<IndexPath>&) {}

    virtual std::optional<QSizeF> sizeForItemAt(CollectionView&, CollectionViewLayout&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAt(CollectionView&, CollectionViewLayout&, int)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAt(CollectionView&, CollectionViewLayout&, int)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAt(CollectionView&, CollectionViewLayout&, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QSizeF> referenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QSizeF> referenceSizeForFooterInSection(CollectionView&, CollectionViewLayout&, int)
    {
        return std::nullopt;
    }
};

} // namespace velora::kit
