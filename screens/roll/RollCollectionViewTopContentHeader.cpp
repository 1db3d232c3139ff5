/*
 * Gives the shared content header its own object name and otherwise leaves the base class's
 * behaviour unchanged.
 */
#include "RollCollectionViewTopContentHeader.h"

namespace velora {

RollCollectionViewTopContentHeader::RollCollectionViewTopContentHeader(QWidget* parent)
    : AbstractRollCollectionViewContentHeader(parent)
{
    setObjectName(QStringLiteral("RollCollectionViewTopContentHeader"));
}

} // namespace velora
