#pragma once

#include "kit/CollectionViewItem.h"
#include "rx/DisposeBag.h"

#include <optional>

namespace velora {

// What every reactive item shares, whatever its value: a bag for the bindings of the item it
// shows now, renewed when the item is reused, so the bindings of its previous item end.
class ReactiveCollectionViewItemBase : public kit::CollectionViewItem {
    Q_OBJECT
public:
    using kit::CollectionViewItem::CollectionViewItem;

    rx::DisposeBag& disposeBag() { return disposeBag_; }

    void prepareForReuse() override
    {
        kit::CollectionViewItem::prepareForReuse();
        disposeBag_ = rx::DisposeBag();
    }

private:
    rx::DisposeBag disposeBag_;
};

// An item showing a value; subclasses react to a new value by overriding setValue() and calling
// up first.
template<class T>
class ReactiveCollectionViewItem : public ReactiveCollectionViewItemBase {
public:
    using ReactiveCollectionViewItemBase::ReactiveCollectionViewItemBase;

    const std::optional<T>& value() const { return value_; }
    virtual void setValue(const std::optional<T>& value) { value_ = value; }

private:
    std::optional<T> value_;
};

} // namespace velora
