/*
 * Supplies a section that consists of an explanatory header and no items. It dequeues the header
 * view and gives it its text; with no view model there is nothing to bind.
 */
#include "RollSectionIntro.h"

#include "foundation/Fatal.h"
#include "kit/LayoutAttributes.h"
#include "screens/roll/RollSectionIntroView.h"
#include "screens/roll/RollSectionViews.h"

namespace velora {

RollSectionIntro::RollSectionIntro(QSizeF headerSize, double headerOffset) : headerSize_(headerSize), headerOffset_(headerOffset) {}

QSizeF RollSectionIntro::itemSize() const
{
    // Not reached while numberOfItems() is 0; with no items there is no size to give.
    fatal(QString());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionIntro::item(kit::CollectionView&, const kit::IndexPath&)
{
    fatal(QStringLiteral("Unimplemented"));
}

QWidget* RollSectionIntro::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                         const kit::IndexPath& indexPath)
{
    // Section headers are the one kind served here; another kind is a programming error.
    if (kind != kit::elementKindSectionHeader)
        fatal(QStringLiteral("Unimplemented"));
    auto* view = dequeueRollHeader<RollSectionIntroView>(collectionView, kind, QStringLiteral("RollSectionIntroView"), indexPath);
    // Set on every request, so a newly created view and a reused one both get the text.
    view->setResourceFileName(QStringLiteral("RollSectionIntro.rtfd"));
    return view;
}

} // namespace velora
