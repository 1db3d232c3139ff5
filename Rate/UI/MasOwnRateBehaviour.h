#pragma once

#include "Rate/UI/OwnRateBehaviour.h"

#include <memory>

namespace velora {

class TrackerServiceProtocol;

// The program's own texts for the rating sheet; reports the sheet to analytics.
class MasOwnRateBehaviour final : public OwnRateBehaviour {
public:
    explicit MasOwnRateBehaviour(std::shared_ptr<TrackerServiceProtocol> analytics);

    void track(OwnRateState state) override;
    void track(OwnRateResult result) override;
    QString emoji(OwnRateState state) const override;
    QString question(OwnRateState state) const override;
    QString negativeAnswer(OwnRateState state) const override;
    QString positiveAnswer(OwnRateState state) const override;

private:
    std::shared_ptr<TrackerServiceProtocol> analytics_;
};

} // namespace velora
