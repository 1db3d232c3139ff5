#pragma once

#include "UI/ColoredView.h"
#include "kit/CollectionViewElement.h"
#include "rx/DisposeBag.h"

#include <optional>

namespace velora {

// A supplementary view that shows one value; the subscriptions binding its content live in
// its bag, which every reuse renews. The value stays until the next configuration.
template<class T>
class ReactiveSupplementaryView : public ColoredView, public kit::CollectionViewElement {
public:
    explicit ReactiveSupplementaryView(QWidget* parent = nullptr) : ColoredView(parent) {}
    explicit ReactiveSupplementaryView(const QRect& frame, QWidget* parent = nullptr) : ColoredView(frame, parent) {}

    std::optional<T> value;
    rx::DisposeBag disposeBag;

    void prepareForReuse() override { disposeBag = rx::DisposeBag(); }
};

} // namespace velora
