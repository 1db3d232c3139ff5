#pragma once

#include <QUrl>
#include <memory>

namespace velora::kit {

// Hands a link to the desktop (browser, mail program). Replaced in tests.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Opens links with the user's programs. Only web and mail links leave the program; any other
// scheme is refused with a console line, never handed on.
class Workspace {
public:
    static Workspace& shared();

    bool open(const QUrl& url);

    // The default opener asks the desktop; returns the previous one.
    std::shared_ptr<UrlOpener> setUrlOpener(std::shared_ptr<UrlOpener> opener);

private:
    Workspace();
    std::shared_ptr<UrlOpener> opener_;
};

} // namespace velora::kit
