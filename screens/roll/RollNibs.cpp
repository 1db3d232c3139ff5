/*
 * Registers a factory for each of the Roll's header views under its class name, so that a
 * collection view can create them by name.
 */
#include "RollNibs.h"

#include "kit/Nib.h"
#include "screens/roll/RollCollectionViewMainContentHeader.h"
#include "screens/roll/RollCollectionViewTopContentHeader.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollSectionIntroView.h"

namespace velora {

namespace {

// Each load creates a new view without a parent; the owner argument is ignored, and whoever loads
// the view must take charge of it.
template<class View>
void registerView(const QString& name)
{
    kit::NibRegistry::shared().registerNib(name, [](QObject*) { return QList<QObject*>{new View}; });
}

} // namespace

void registerRollNibs()
{
    // The initializer of a local static runs once, even with concurrent first calls, so later
    // calls register nothing again.
    static const bool registered = [] {
        registerView<RollCollectionViewHeader>(QStringLiteral("RollCollectionViewHeader"));
        registerView<RollCollectionViewTopContentHeader>(QStringLiteral("RollCollectionViewTopContentHeader"));
        registerView<RollCollectionViewMainContentHeader>(QStringLiteral("RollCollectionViewMainContentHeader"));
        registerView<RollSectionIntroView>(QStringLiteral("RollSectionIntroView"));
        return true;
    }();
    (void)registered;
}

} // namespace velora
