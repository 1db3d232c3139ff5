#pragma once

#include "kit/Nib.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velora::kit {

class CollectionViewItem;

// A collection view's registrations and the elements it has put aside for reuse, by reuse
// identifier (and, for supplementary views, kind).
class ReusePool {
public:
    using ItemFactory = std::function<std::shared_ptr<CollectionViewItem>()>;
    using ViewFactory = std::function<QWidget*()>;

    void registerItem(ItemFactory factory, const QString& identifier);
    void registerItemNib(const Nib& nib, const QString& identifier);
    void registerView(ViewFactory factory, const QString& kind, const QString& identifier);
    void registerViewNib(const Nib& nib, const QString& kind, const QString& identifier);

    // A pooled element after its prepareForReuse(), else a new one from the registration or from
    // the main-bundle nib named after the identifier, with `made` set; neither is fatal.
    std::shared_ptr<CollectionViewItem> takeItem(const QString& identifier, bool& made);
    QWidget* takeView(const QString& kind, const QString& identifier, bool& made);

    // Items without an identifier, and views not made here, are not kept: the item is dropped,
    // the view deleted.
    void putItem(std::shared_ptr<CollectionViewItem> item);
    void putView(QWidget* view);

private:
    QHash<QString, ItemFactory> itemFactories_;
    QHash<QString, ViewFactory> viewFactories_;
    QHash<QString, std::vector<std::shared_ptr<CollectionViewItem>>> items_;
    QHash<QString, std::vector<QPointer<QWidget>>> views_;
};

} // namespace velora::kit
