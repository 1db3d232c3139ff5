/*
 * Serves the account pages and handles their forms for signing in, signing up and changing a
 * password. The GET routes answer at once. Each POST route wraps its responder in a LaterAnswer,
 * checks the form and any running wait, and hands the hashing to passwords_ as a job; a follow-up
 * callback then reads the job's result, turns to the catalogue and sends the answer. Sign-in and
 * password change share signInFailures_, where a queued attempt is opened with begin and closed
 * with end, while sign-ups are counted in signUps_.
 */
#include "AccountRoutes.h"

#include "AccountPages.h"
#include "AnsweringRule.h"
#include "LaterAnswer.h"
#include "PasswordHash.h"

#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace velora::catalogue::detail {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse html(const QString& page, Status status = Status::Ok)
{
    QHttpServerResponse response("text/html; charset=utf-8", page.toUtf8(), status);
    // Some of these pages carry an account's token or name, so no cache may keep a copy.
    response.setHeader("Cache-Control", "no-store");
    // Not "no-referrer": under it a page's own form posts say "Origin: null", as forged ones do.
    response.setHeader("Referrer-Policy", "same-origin");
    return response;
}

// The fields of a posted form; none for a body that is too large.
std::optional<QUrlQuery> postedForm(const QHttpServerRequest& request)
{
    constexpr qsizetype maxFormSize = 16 * 1024;
    if (request.body().size() > maxFormSize)
        return std::nullopt;
    // Forms write a space as '+', which QUrlQuery leaves as it is. The replacement must come
    // before percent decoding, so that a typed plus, sent as %2B, survives: "a+b%2Bc" becomes "a
    // b+c".
    QByteArray body = request.body();
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

// The name and password of a posted form; none for a body that is too large or not a form.
std::optional<std::pair<QString, QString>> credentials(const QHttpServerRequest& request)
{
    const auto form = postedForm(request);
    if (!form)
        return std::nullopt;
    // The name is trimmed but the password is not, since spaces at its ends belong to it.
    const QString name = form->queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).trimmed();
    const QString password = form->queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    // The lengths count UTF-16 units after decoding. A missing field reads as an empty text and
    // passes here, so the routes must deal with empty names and passwords themselves.
    if (name.size() > 64 || password.size() > 256)
        return std::nullopt;
    return std::pair(name, password);
}

struct PasswordChange {
    QString current, fresh, again;
};

// The fields of a posted password change; none for a body that is too large or not a form.
std::optional<PasswordChange> passwordChange(const QHttpServerRequest& request)
{
    const auto form = postedForm(request);
    if (!form)
        return std::nullopt;
    const auto field = [&](const char* key) { return form->queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    PasswordChange change{field("current"), field("password"), field("again")};
    // The same limit as for a password at sign-in; a longer new one could be set but never typed
    // in there.
    if (change.current.size() > 256 || change.fresh.size() > 256 || change.again.size() > 256)
        return std::nullopt;
    return change;
}

// A page that asks to try again once `wait` is over.
QHttpServerResponse slowed(const QString& page, std::chrono::seconds wait)
{
    auto response = html(page, Status::TooManyRequests);
    // Retry-After takes whole seconds, the same number the callers show in the page's text.
    response.setHeader("Retry-After", QByteArray::number(qint64(wait.count())));
    return response;
}

} // namespace

// The POST routes go to the server directly because they need the responder itself, to answer
// after the handler has returned. The handlers keep `this`, so this object must live as long as
// the server can call them.
void AccountRoutes::addTo(QHttpServer& server)
{
    namespace pages = account_pages;
    addRoute(server, "/account/signin", Method::Get, [] { return html(pages::signIn()); });
    addRoute(server, "/account/signup", Method::Get, [] { return html(pages::signUp()); });
    server.route("/account/signin", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        // Takes over the responder; the callbacks below hold copies of it, so the answer can be
        // sent from whichever of them finishes the request.
        const LaterAnswer send(std::move(given), request);
        const auto form = credentials(request);
        if (!form)
            return send(html(pages::signIn({}, QStringLiteral("Name or password too long.")), Status::BadRequest));
        // While a wait runs the password is not even checked, so guesses gain nothing.
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::signIn(form->first, QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                              .arg(wait.count())),
                               wait));
        const QString name = form->first;
        // An unknown name, an empty password and a wrong password all get this one answer, so the
        // page does not tell which of them it was.
        const auto refused = [name] {
            return html(pages::signIn(name, QStringLiteral("Wrong name or password.")), Status::Unauthorized);
        };
        const QList<Catalogue::StoredPassword> accounts = catalogue_.passwordsNamed(name);
        if (accounts.isEmpty() || form->second.isEmpty()) {
            // Nothing is left to hash here, so the failure is counted at once instead of through
            // begin and end.
            signInFailures_.failed();
            return send(refused());
        }
        // Carries the result from the job to the follow-up callback. It is shared because both
        // outlive this handler, and it stays empty when no account matches.
        auto token = std::make_shared<std::optional<QString>>();
        // The job works on copies of the stored hashes and the password and does not touch
        // catalogue_, so it can run apart from the routes.
        const bool queued = passwords_.run(
            [accounts, password = form->second, token] { *token = Catalogue::matchingAccount(accounts, password); },
            [this, token, refused, send] {
                // Closes the attempt opened by begin; true means that it failed, which is the case
                // when no token was found.
                signInFailures_.end(!*token);
                const auto welcome = [&] {
                    return html(pages::signedIn(QStringLiteral("tokenSignin"), **token, catalogue_.accountName(**token)));
                };
                send(*token ? welcome() : refused());
            });
        // An attempt that was not queued never began, so it is neither counted as a failure nor
        // closed.
        if (!queued)
            return send(slowed(pages::signIn(name, QStringLiteral("Too many sign-ins at once. Try again in 1 s.")),
                               std::chrono::seconds(1)));
        // Opens the attempt once its job is accepted. This relies on the follow-up callback, which
        // calls end, not running before run has returned.
        signInFailures_.begin();
    });
    server.route("/account/signup", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const LaterAnswer send(std::move(given), request);
        const auto form = credentials(request);
        if (!form)
            return send(html(pages::signUp({}, QStringLiteral("Name or password too long.")), Status::BadRequest));
        const QString name = form->first;
        const auto full = [name] {
            return html(pages::signUp(name, QStringLiteral("No more accounts can be made.")),
                        Status::ServiceUnavailable);
        };
        // The cheap checks come first: room for an account, then a running wait, then the name and
        // password. Only a sign-up that passes them all costs a hash.
        if (!catalogue_.acceptsSignUps())
            return send(full());
        const auto slowedBy = [name](std::chrono::seconds wait) {
            return slowed(pages::signUp(name, QStringLiteral("Too many sign-ups. Try again in %1 s.").arg(wait.count())),
                          wait);
        };
        if (const auto wait = signUps_.wait(); wait.count() > 0)
            return send(slowedBy(wait));
        const auto refused = [name] {
            return html(pages::signUp(name, QStringLiteral("Choose another name, and a password.")), Status::BadRequest);
        };
        if (!catalogue_.maySignUp(name, form->second)) {
            // Counted whether it makes an account or not.
            signUps_.failed();
            return send(refused());
        }
        // Filled by the job and read by the follow-up callback; the plain password goes no further
        // than the job.
        auto hash = std::make_shared<QString>();
        const bool queued = passwords_.run(
            [password = form->second, hash] { *hash = hashPassword(password); },
            [this, name, hash, full, refused, send] {
                // Other sign-ups may have taken the room or the name meanwhile.
                if (!catalogue_.acceptsSignUps())
                    return send(full());
                QString token;
                // The account is made here and not in the job, so its outcome decides the page:
                // signed in, the name refused after all, or an account that could not be kept.
                switch (catalogue_.signUpHashed(name, *hash, token)) {
                case Catalogue::Change::done:
                    return send(html(pages::signedIn(QStringLiteral("tokenSignup"), token, catalogue_.accountName(token))));
                case Catalogue::Change::refused:
                    return send(refused());
                case Catalogue::Change::notKept:
                    return send(html(pages::signUp(name, QStringLiteral("The account could not be kept. Try again later.")),
                                     Status::InternalServerError));
                }
            });
        if (!queued)
            return send(slowedBy(std::chrono::seconds(1)));
        // Together with the count for a refused name above, each sign-up that gets past the wait
        // is counted once, successful ones included. One turned away because the queue is full is
        // not counted.
        signUps_.failed();
    });
    // The token arrives as a cookie, never in the address.
    const auto signedInAccount = [this](const QHttpServerRequest& request) {
        // A missing cookie and a token of no known account both give an empty text, so callers
        // need only one test.
        const QString token = pages::cookie(request.value("Cookie"), pages::cookieName);
        return !token.isEmpty() && catalogue_.isAccount(token) ? token : QString();
    };
    addRoute(server, "/account/account", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        // Someone not signed in gets the sign-in page as a normal answer here, while the posted
        // password change answers the same case with Unauthorized.
        return token.isEmpty() ? html(pages::signIn()) : html(pages::profile(catalogue_.accountName(token)));
    });
    addRoute(server, "/account/password", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        return token.isEmpty() ? html(pages::signIn()) : html(pages::changePassword(catalogue_.accountName(token)));
    });
    // A wrong current password counts as a failed sign-in of the user that sent it.
    server.route("/account/password", Method::Post,
                 [this, signedInAccount](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const LaterAnswer send(std::move(given), request);
        const QString token = signedInAccount(request);
        if (token.isEmpty())
            return send(html(pages::signIn(), Status::Unauthorized));
        const QString name = catalogue_.accountName(token);
        // Every error of this form shows the form again with the account's name, so it can be
        // corrected in place.
        const auto page = [name](const QString& error, Status status) {
            return html(pages::changePassword(name, error), status);
        };
        const auto form = passwordChange(request);
        if (!form)
            return send(page(QStringLiteral("Password too long."), Status::BadRequest));
        // Mistakes in the new password are reported before the wait and the current password are
        // looked at, and do not count as failed attempts.
        if (form->fresh.isEmpty())
            return send(page(QStringLiteral("Choose a new password."), Status::BadRequest));
        if (form->fresh != form->again)
            return send(page(QStringLiteral("The new passwords differ."), Status::BadRequest));
        // The count is shared with the sign-in form, so a wait that began there holds here too,
        // and failures here delay signing in.
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::changePassword(name, QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                               .arg(wait.count())),
                               wait));
        const auto wrong = [page] { return page(QStringLiteral("Wrong password."), Status::Unauthorized); };
        const QString hash = catalogue_.passwordHash(token);
        // An account without a password has an empty hash, and nothing typed as the current
        // password can match it.
        if (hash.isEmpty() || form->current.isEmpty()) {
            signInFailures_.failed();
            return send(wrong());
        }
        // Stays empty unless the current password was right, so the follow-up callback can tell
        // the two cases apart by this text alone.
        auto fresh = std::make_shared<QString>();
        const bool queued = passwords_.run(
            [hash, current = form->current, wanted = form->fresh, fresh] {
                // Check and new hash share one job, so the new password is hashed only after the
                // current one has matched.
                if (passwordMatches(hash, current))
                    *fresh = hashPassword(wanted);
            },
            [this, token, fresh, page, wrong, send] {
                // Must run before either answer, as the attempt was opened when the job was
                // queued; a wrong current password closes it as failed.
                signInFailures_.end(fresh->isEmpty());
                if (fresh->isEmpty())
                    return send(wrong());
                QString renewed = token;
                // The catalogue is changed only now, after the hashing, so the account may have
                // changed since the request came in and the result has to be told apart.
                switch (catalogue_.changePassword(renewed, *fresh)) {
                case Catalogue::Change::done:
                    return send(html(pages::passwordChanged()));
                case Catalogue::Change::refused:
                    // Changed or ended meanwhile: this sign-in is over.
                    return send(html(pages::signIn(), Status::Unauthorized));
                case Catalogue::Change::notKept:
                    return send(page(QStringLiteral("The new password could not be kept. Try again later."),
                                     Status::InternalServerError));
                }
            });
        if (!queued)
            return send(slowed(pages::changePassword(name, QStringLiteral("Too many sign-ins at once. Try again in 1 s.")),
                               std::chrono::seconds(1)));
        // As at sign-in, only a queued attempt is opened, to be closed by end in the callback
        // above.
        signInFailures_.begin();
    });
}

} // namespace velora::catalogue::detail
