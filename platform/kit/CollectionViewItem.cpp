/*
 * Selection is only recorded here and nothing is redrawn, so an override of setSelected() must
 * call this one or isSelected() goes stale.
 */
#include "CollectionViewItem.h"

namespace velora::kit {

CollectionViewItem::CollectionViewItem(const QString& nibName, const QString& nibBundle)
    : ViewController(nibName, nibBundle)
{
}

CollectionViewItem::~CollectionViewItem() = default;

void CollectionViewItem::setSelected(bool selected)
{
    selected_ = selected;
}

void CollectionViewItem::prepareForReuse() {}

} // namespace velora::kit
