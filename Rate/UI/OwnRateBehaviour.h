#pragma once

#include "Rate/UI/OwnRateResult.h"

#include <QString>

namespace velora {

// The texts, emoji and analytics of the rating sheet.
class OwnRateBehaviour {
public:
    virtual ~OwnRateBehaviour() = default;

    // Whenever the sheet gets a behaviour or changes question.
    virtual void track(OwnRateState state) = 0;
    // Once, when the sheet ends.
    virtual void track(OwnRateResult result) = 0;
    virtual QString emoji(OwnRateState state) const = 0;
    virtual QString question(OwnRateState state) const = 0;
    virtual QString negativeAnswer(OwnRateState state) const = 0;
    virtual QString positiveAnswer(OwnRateState state) const = 0;

    // Cancelling is offered on the first question only.
    virtual bool shouldHideCancelButton(OwnRateState state) const { return state != OwnRateState::likeQuestion; }
};

} // namespace velora
