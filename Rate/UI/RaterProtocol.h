#pragma once

namespace velora {

// Asks the user for a rating when the usage criteria are met.
class RaterProtocol {
public:
    virtual ~RaterProtocol() = default;
    virtual bool canBeRated() const = 0;
    virtual void rateOnMAS() = 0;
    virtual void promptIfAllCriteriaMet() = 0;
};

} // namespace velora
