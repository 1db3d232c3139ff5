/*
 * Publishes a control's user actions to its event stream, then to its target; destruction
 * completes the stream.
 */
#include "Control.h"

#include "kit/Application.h"

namespace velora::kit {

Control::~Control()
{
    events_.onCompleted();
}

void Control::sendAction()
{
    events_.onNext({});
    if (!action_.isEmpty())
        Application::shared().sendAction(action_, target_, &self_);
}

} // namespace velora::kit
