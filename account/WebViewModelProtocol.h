#pragma once

#include <QString>

namespace velora {

// Stand-in: what the web page screen shows, reduced to a title and whether it offers Close;
// the page itself (address, loading, the account bridge) is missing.
class WebViewModelProtocol {
public:
    virtual ~WebViewModelProtocol() = default;
    virtual QString title() const = 0;
    virtual bool isClosable() const { return false; }
    // The user closed the page; the page then steps back.
    virtual void close() {}
};

} // namespace velora
