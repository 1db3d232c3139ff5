#pragma once

#include "screens/roll/AbstractRollCollectionViewContentHeader.h"

namespace velora {

// The pictures now on the desktops.
class RollCollectionViewTopContentHeader final : public AbstractRollCollectionViewContentHeader {
    Q_OBJECT
public:
    explicit RollCollectionViewTopContentHeader(QWidget* parent = nullptr);
};

} // namespace velora
