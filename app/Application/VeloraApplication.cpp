#include "VeloraApplication.h"

namespace velora {

VeloraApplication::VeloraApplication() = default;
VeloraApplication::~VeloraApplication() = default;

VeloraApplication& VeloraApplication::instance()
{
    // Never destroyed: services observe the subjects until the process ends.
    static auto* application = new VeloraApplication;
    return *application;
}

void VeloraApplication::userTerminate(QObject* sender)
{
    terminationSubject.onNext(sender);
}

void VeloraApplication::launch(QObject* sender)
{
    launchingSubject.onNext(sender);
}

} // namespace velora
