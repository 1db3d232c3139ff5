#pragma once

namespace velora {

// Whether the program starts when the user logs in.
class LoginItemProtocol {
public:
    virtual ~LoginItemProtocol() = default;

    virtual bool enable() const = 0;
    virtual void setEnable(bool enable) = 0;
};

} // namespace velora
