#pragma once

#include "rx/Observable.h"
#include "rx/qt/Driver.h"

#include <memory>
#include <utility>

namespace velora {

class RollViewModelHeader;
class RollViewModelMainSection;
class RollViewModelSettings;
class RollViewModelTopSection;

using RollSections = std::pair<std::shared_ptr<RollViewModelTopSection>, std::shared_ptr<RollViewModelMainSection>>;

// The Roll screen: its header and settings, the pictures on the desktops and those waiting, and
// the screen-wide flags.
class RollViewModel {
public:
    virtual ~RollViewModel() = default;

    virtual std::shared_ptr<RollViewModelHeader> header() const = 0;
    virtual std::shared_ptr<RollViewModelSettings> settings() const = 0;
    virtual rx::Driver<RollSections> sections() const = 0;
    // Nothing on a desktop; the waiting pictures do not count.
    virtual rx::Observable<bool> isEmpty() const = 0;
    virtual rx::Observable<bool> scrollEnabled() const = 0;
    // A new stream per read, starting with the reachability at the read.
    virtual rx::Observable<bool> isPlaceholderHidden() const = 0;
    virtual rx::Observable<bool> isRollLastRoute() const = 0;
};

} // namespace velora
