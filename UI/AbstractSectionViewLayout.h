#pragma once

#include "AbstractGridViewLayout.h"

#include <QString>

namespace velora {

// The grid layout with a body header across the top of the content, as tall as the top inset
// the delegate gives section 0; the first section's header moves below it. Without a delegate
// that answers the inset question there is no body header.
class AbstractSectionViewLayout : public AbstractGridViewLayout {
public:
    static inline const QString BodyHeaderSupplementaryViewKind = QStringLiteral("BodyHeaderSupplementaryViewKind");

    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
    // The body header is where it would be shown, asked for on its own as well: the keyboard
    // brings it back once the sections have scrolled it away.
    std::optional<kit::LayoutAttributes> layoutAttributesForSupplementaryView(const QString& kind,
                                                                              const kit::IndexPath& indexPath) const override;

private:
    // The body-header area, when there is a body header.
    std::optional<QRectF> bodyHeaderArea() const;
};

} // namespace velora
