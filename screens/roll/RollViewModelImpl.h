#pragma once

#include "screens/roll/RollViewModel.h"

#include <QString>
#include <utility>

namespace velora {

// Stand-in: carries only what its screen was opened for; no data is loaded yet.
class RollViewModelImpl final : public RollViewModel {
public:
    RollViewModelImpl() = default;

    // What the screen shows until it is built.
    QString title() const override { return QStringLiteral("Roll"); }
};

} // namespace velora
