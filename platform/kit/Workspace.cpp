/*
 * Passes a link to the current opener once its scheme and form are accepted, using the desktop
 * services unless another opener is set. The check comes first, so a replacement opener sees only
 * accepted links too.
 */
#include "Workspace.h"

#include "foundation/Console.h"

#include <QDesktopServices>

namespace velora::kit {

namespace {
class DesktopOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};
} // namespace

Workspace& Workspace::shared()
{
    static Workspace workspace;
    return workspace;
}

Workspace::Workspace() : opener_(std::make_shared<DesktopOpener>()) {}

bool Workspace::open(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A web link needs a host, so a bare "http:" is refused; mailto links carry none and pass
    // without.
    const bool allowed = url.isValid()
        && (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            || scheme == QLatin1String("mailto"));
    if (!allowed) {
        console(QStringLiteral("Refused to open a link of scheme \"%1\"").arg(url.scheme()));
        return false;
    }
    return opener_->open(url);
}

std::shared_ptr<UrlOpener> Workspace::setUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    auto previous = std::move(opener_);
    // Null brings back the default, so open() always has an opener to call.
    opener_ = opener ? std::move(opener) : std::make_shared<DesktopOpener>();
    return previous;
}

} // namespace velora::kit
