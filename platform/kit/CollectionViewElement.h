#pragma once

namespace velora::kit {

struct LayoutAttributes;

// Implemented by supplementary views that want to hear about reuse and their attributes.
class CollectionViewElement {
public:
    virtual ~CollectionViewElement() = default;

    // Before a pooled view is handed out again.
    virtual void prepareForReuse() {}
    // After the collection view placed the view with these attributes.
    virtual void apply(const LayoutAttributes&) {}
};

} // namespace velora::kit
