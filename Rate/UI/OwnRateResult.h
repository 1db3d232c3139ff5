#pragma once

#include <optional>

namespace velora {

// The question on the rating sheet.
enum class OwnRateState { likeQuestion = 0, feedbackQuestion = 1, rateQuestion = 2 };

// How the rating sheet ended.
enum class OwnRateResult { optedInRate = 0, optedInFeedback = 1, optedOutRate = 2, optedOutFeedback = 3, optedOutEverything = 4 };

// Only the listed raw values convert.
std::optional<OwnRateState> ownRateStateFromRaw(int raw);
std::optional<OwnRateResult> ownRateResultFromRaw(int raw);

} // namespace velora
