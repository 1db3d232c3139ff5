#pragma once

#include "rx/Disposable.h"
#include "rx/Observable.h"

#include <QByteArrayList>
#include <QString>
#include <QUrl>
#include <optional>

class QWebEngineProfile;

namespace velora {

// The web profile of the account and tutorial pages: named, its storage under
// $XDG_DATA_HOME/Velora/web, its cookies and HTTP cache in memory, so neither the token nor an
// account page is written to disk. Its engine connects only through the process's gate, which
// reaches no port of this computer or its network but the account site's own.
class WebProfile {
public:
    static inline const QString accountCookieName = QStringLiteral("velora_account");

    // The program's profile, made on first use and released at the application's end; it carries
    // the stored account token to the account site of the current target.
    static QWebEngineProfile* shared();
    // Deletes every page view of `profile`, then the profile: the web engine, released with a
    // page still in it, warns and leaves the page unusable.
    static void release(QWebEngineProfile* profile);
    // A profile set up like the program's, with its storage under `storagePath`, its pages from
    // `site`: the one service of this computer or its network they reach.
    static QWebEngineProfile* make(const QString& name, const QString& storagePath, const QUrl& site,
                                   QObject* parent = nullptr);

    // The engine's switches `flags` (as QTWEBENGINE_CHROMIUM_FLAGS holds them) with `features`
    // added to those it leaves off.
    static QByteArray withDisabledFeatures(const QByteArray& flags, const QByteArrayList& features);
    // The engine's switches as the program sets them from the user's `flags`: every connection
    // through the gate whose switches `gate` are, none ahead of a request, no WebRTC over UDP.
    static QByteArray engineSwitches(const QByteArray& flags, const QByteArray& gate);

    // Keeps an HttpOnly session cookie holding the token for the origin of `loginPath` only (and
    // its path), Secure over https: set for each new token, removed when there is none. No cookie
    // of the profile reaches another port or scheme of that origin's host.
    [[nodiscard]] static rx::Disposable bindAccountToken(QWebEngineProfile& profile,
                                                         rx::Observable<std::optional<QString>> token,
                                                         const QUrl& loginPath);
};

} // namespace velora
