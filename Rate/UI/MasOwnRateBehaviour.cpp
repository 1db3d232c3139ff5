/*
 * Supplies the wording of the rating sheet and turns its progress into analytics events. The text
 * methods map the question on show to a string, looked up through kit::localized at each call, and
 * the two track overloads map a question or a final result to an event. The shared tracker is the
 * only member, so the texts can be asked for in any order.
 */
#include "MasOwnRateBehaviour.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "kit/Localized.h"

namespace velora {

MasOwnRateBehaviour::MasOwnRateBehaviour(std::shared_ptr<TrackerServiceProtocol> analytics)
    : analytics_(std::move(analytics))
{
}

// Only the first question is reported; moving on to the feedback or the rating question sends
// nothing.
void MasOwnRateBehaviour::track(OwnRateState state)
{
    if (state == OwnRateState::likeQuestion)
        analytics_->send(TrackerService::RateViewIsShown{});
}

void MasOwnRateBehaviour::track(OwnRateResult result)
{
    // Each result has its own event, and there is no default: a new result needs a case here or it
    // goes unreported.
    switch (result) {
    case OwnRateResult::optedInRate:
        analytics_->send(TrackerService::AppRated{});
        break;
    case OwnRateResult::optedInFeedback:
        analytics_->send(TrackerService::LeftFeedback{});
        break;
    case OwnRateResult::optedOutRate:
        analytics_->send(TrackerService::CancelledRateApp{});
        break;
    case OwnRateResult::optedOutFeedback:
        analytics_->send(TrackerService::CancelledLeavingFeedback{});
        break;
    // Comes from the Cancel button, unlike the two opted-out results above, which decline a
    // particular question.
    case OwnRateResult::optedOutEverything:
        analytics_->send(TrackerService::RateViewIsClosed{});
        break;
    }
}

QString MasOwnRateBehaviour::emoji(OwnRateState state) const
{
    // These code points lie above U+FFFF and take two UTF-16 units each; the length is still 1
    // because fromUcs4 counts code points.
    switch (state) {
    case OwnRateState::likeQuestion:
        return QString::fromUcs4(U"\U0001F596", 1);
    case OwnRateState::feedbackQuestion:
        return QString::fromUcs4(U"\U0001F631", 1);
    case OwnRateState::rateQuestion:
        return QString::fromUcs4(U"\U0001F389", 1);
    }
    return {};
}

QString MasOwnRateBehaviour::question(OwnRateState state) const
{
    // The English sentence is the lookup key, so rewording it here also changes which translation
    // is looked for.
    switch (state) {
    case OwnRateState::likeQuestion:
        return kit::localized(QStringLiteral("Do you like using Velora?"));
    case OwnRateState::feedbackQuestion:
        return kit::localized(QStringLiteral("Tell us what you think we could do better."));
    case OwnRateState::rateQuestion:
        return kit::localized(QStringLiteral("What about a rating on the App Store?"));
    }
    return {};
}

QString MasOwnRateBehaviour::negativeAnswer(OwnRateState state) const
{
    // The two follow-up questions share one refusal, which also serves as the fallback, so this
    // text does not depend on a full switch.
    if (state == OwnRateState::likeQuestion)
        return kit::localized(QStringLiteral("Not Really"));
    return kit::localized(QStringLiteral("No, thanks."));
}

QString MasOwnRateBehaviour::positiveAnswer(OwnRateState state) const
{
    switch (state) {
    case OwnRateState::likeQuestion:
        return kit::localized(QStringLiteral("Yes, I Like It!"));
    case OwnRateState::feedbackQuestion:
        return kit::localized(QStringLiteral("OK"));
    case OwnRateState::rateQuestion:
        return kit::localized(QStringLiteral("OK, sure!"));
    }
    return {};
}

} // namespace velora
