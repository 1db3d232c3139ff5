/*
 * Serves the account site: the pages that sign a user in or up, show the profile and change its
 * password. A posted form is read, refused at once where it is wrong in itself, held back while a
 * throttle's wait runs, and only then hashed on the pool of `answers_`. The hash's result returns
 * through the event loop to a lambda that looks at the catalogue again, since accounts may have
 * changed meanwhile, and answers through the `send` the route took at its start. Sign-in and
 * password change share `signInFailures_`: begin() follows a queued hash, and one end() closes it
 * when the outcome is known.
 */
#include "AccountRoutes.h"

#include "AccountPages.h"
#include "AnsweringRule.h"
#include "PasswordHash.h"

#include <QHash>
#include <QStringDecoder>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace velora::catalogue::detail {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;
using account_pages::Field;

QHttpServerResponse html(const QString& page, Status status = Status::Ok)
{
    QHttpServerResponse response("text/html; charset=utf-8", page.toUtf8(), status);
    // The page after a sign-in or sign-up carries the account's token, so no cache may keep a
    // copy.
    response.setHeader("Cache-Control", "no-store");
    // Not "no-referrer": under it a page's own form posts say "Origin: null", as forged ones do.
    response.setHeader("Referrer-Policy", "same-origin");
    return response;
}

// A posted form's fields as sent, each percent-decoded to its bytes; the first of a name given twice.
class PostedForm {
public:
    // None for a body that is too large.
    static std::optional<PostedForm> of(const QHttpServerRequest& request)
    {
        // Counts the body as sent, still percent-encoded. A password of 256 characters of three
        // UTF-8 bytes each takes 2304 bytes that way, so even three of them (6912) fit.
        constexpr qsizetype maxFormSize = 16 * 1024;
        if (request.body().size() > maxFormSize)
            return std::nullopt;
        PostedForm form;
        // Split before decoding, so that an encoded "%26" or "%3D" stays part of its value. An
        // empty body gives one empty pair, stored as a field with an empty name.
        for (QByteArray pair : request.body().split('&')) {
            // Has to come before the percent-decoding, which would make a typed plus look like a
            // space: "a%2Bb+c" becomes "a%2Bb c", then "a+b c".
            pair.replace('+', ' ');
            // Only the first equals sign divides: "a=b=c" is the field "a" with the value "b=c". A
            // pair without one is a field with an empty value.
            const qsizetype equals = pair.indexOf('=');
            const QByteArray key = QByteArray::fromPercentEncoding(equals < 0 ? pair : pair.left(equals));
            if (!form.fields_.contains(key))
                form.fields_.insert(key, equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
        }
        return form;
    }

    // A field read as UTF-8, any bytes that are not read as U+FFFD: names compare by their keys
    // (AccountName.h), which merge far more.
    QString text(const QByteArray& key) const { return QString::fromUtf8(fields_.value(key)); }
    // A field that must be UTF-8 as sent, a byte order mark at its start included; none where it is
    // not, so that no two passwords become one.
    std::optional<QString> exactText(const QByteArray& key) const
    {
        // Stateless makes a sequence cut off at the end of the bytes an error, rather than a rest
        // kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoding runs in this conversion to QString, so hasError() means something only
        // after it. An absent field decodes as empty text without error: it is empty, not none.
        QString text = decoder(fields_.value(key));
        return decoder.hasError() ? std::nullopt : std::optional(text);
    }

private:
    // Kept as bytes, so that each reader chooses how strictly to take them as UTF-8.
    QHash<QByteArray, QByteArray> fields_;
};

// Both count UTF-16 units, as QString::size() does; a character outside the basic plane counts as
// two.
constexpr qsizetype maxNameSize = 64, maxPasswordSize = 256;

// A password that is none is not too long: the routes answer that case with words of its own.
bool tooLong(const std::optional<QString>& password)
{
    return password && password->size() > maxPasswordSize;
}

// The name and password of a posted sign-in or sign-up, and a sign-up's second password; a
// password is none where it is not UTF-8. None for a body or a password that is too large.
struct Credentials {
    // Its length is not checked here but by each route, which words the refusal differently.
    QString name;
    std::optional<QString> password, again;
};

std::optional<Credentials> credentials(const QHttpServerRequest& request)
{
    const auto form = PostedForm::of(request);
    if (!form)
        return std::nullopt;
    // Spaces around the name are dropped, those around a password count. Where a form has no
    // `again`, it comes out as empty text, which a sign-in ignores.
    Credentials given{form->text("name").trimmed(), form->exactText("password"), form->exactText("again")};
    if (tooLong(given.password) || tooLong(given.again))
        return std::nullopt;
    return given;
}

struct PasswordChange {
    std::optional<QString> current, fresh, again;
};

// The fields of a posted password change; none for a body that is too large or not a form.
std::optional<PasswordChange> passwordChange(const QHttpServerRequest& request)
{
    const auto form = PostedForm::of(request);
    if (!form)
        return std::nullopt;
    // The new password travels in the field "password", as in a sign-up, and the old one in
    // "current".
    PasswordChange change{form->exactText("current"), form->exactText("password"), form->exactText("again")};
    if (tooLong(change.current) || tooLong(change.fresh) || tooLong(change.again))
        return std::nullopt;
    return change;
}

const QString notText = QStringLiteral("The password is not UTF-8 text. Type it again.");

// A page that asks to try again once `wait` is over.
QHttpServerResponse slowed(const QString& page, std::chrono::seconds wait)
{
    auto response = html(page, Status::TooManyRequests);
    // Whole seconds, the same number the callers put into the page's words.
    response.setHeader("Retry-After", QByteArray::number(qint64(wait.count())));
    return response;
}

// One page for a name without accounts, an empty password and a wrong one, so that its words do
// not tell which it was.
QHttpServerResponse wrongSignIn(const QString& name)
{
    return html(account_pages::signIn(name, {QStringLiteral("Wrong name or password."), Field::password}), Status::Unauthorized);
}

// For a full hash queue. No password was judged, so the callers do not count a failure with it.
QHttpServerResponse tooManySignIns(const QString& name)
{
    return slowed(account_pages::signIn(name, {QStringLiteral("Too many sign-ins at once. Try again in 1 s."), Field::password}),
                  std::chrono::seconds(1));
}

} // namespace

// The GET pages answer within their turn. The POST routes take the responder instead, as their
// answer may come after the handler has returned. The lambdas keep `this`, so this object must
// outlive the routes' use.
void AccountRoutes::addTo(QHttpServer& server)
{
    namespace pages = account_pages;
    addRoute(server, "/account/signin", Method::Get, [] { return html(pages::signIn()); });
    addRoute(server, "/account/signup", Method::Get, [] { return html(pages::signUp()); });
    server.route("/account/signin", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        // Moves the responder away, so every way out below has to answer through `send` or hand it
        // on. The connection is held until then.
        const auto send = answers_.later(std::move(given), request);
        const auto form = credentials(request);
        if (!form || form->name.size() > maxNameSize)
            return send(html(pages::signIn({}, {QStringLiteral("Name or password too long."), Field::name}), Status::BadRequest));
        const QString name = form->name;
        // No account's password can be such bytes, and telling so tells nothing of any account.
        if (!form->password)
            return send(html(pages::signIn(name, {notText, Field::password}), Status::BadRequest));
        // While a wait runs the password is not even checked, so guesses gain nothing.
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::signIn(name, {QStringLiteral("Too many failed attempts. Try again in %1 s.").arg(wait.count()),
                                                   Field::password}),
                               wait));
        // A list: the password decides which account of it is meant.
        const QList<Catalogue::StoredPassword> accounts = catalogue_.passwordsNamed(name);
        // Nothing here is worth a hash, yet it counts as a failure, so that trying out names is
        // slowed as well.
        if (accounts.isEmpty() || form->password->isEmpty()) {
            signInFailures_.failed();
            return send(wrongSignIn(name));
        }
        if (!checkSignIn(name, *form->password, {}, accounts, send))
            return send(tooManySignIns(name));
        // Reached only with a hash queued. Its result comes through a queued call, after this
        // handler has returned, so the end() in checkSignIn follows this begin().
        signInFailures_.begin();
    });
    server.route("/account/signup", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const auto send = answers_.later(std::move(given), request);
        const auto form = credentials(request);
        if (!form)
            return send(html(pages::signUp({}, {QStringLiteral("Name or password too long."), Field::name}), Status::BadRequest));
        const QString name = form->name;
        // Keeps its own copy of the name, since `taken` carries this lambda into answers sent
        // after the handler has returned.
        const auto fault = [name](const QString& words, Field field) {
            return html(pages::signUp(name, {words, field}), Status::BadRequest);
        };
        // A form wrong in itself is answered at once, whatever the wait, and not counted: it makes
        // nothing and tells nothing of the accounts.
        if (name.size() > maxNameSize)
            return send(fault(QStringLiteral("Choose a name of at most %1 characters.").arg(maxNameSize), Field::name));
        if (!Catalogue::nameAllowed(name))
            return send(fault(QStringLiteral("Choose a name with visible characters."), Field::name));
        // Must precede the checks below, which dereference both.
        if (!form->password || !form->again)
            return send(fault(notText, Field::password));
        if (form->password->isEmpty())
            return send(fault(QStringLiteral("Choose a password."), Field::password));
        // Also catches an empty or absent second password, as the first is known not to be empty
        // here.
        if (*form->password != *form->again)
            return send(fault(QStringLiteral("The passwords differ."), Field::password));
        const auto full = [name] {
            return html(pages::signUp(name, {QStringLiteral("No more accounts can be made."), Field::password}),
                        Status::ServiceUnavailable);
        };
        // Asked before the throttle, so a sign-up refused for want of room is not counted.
        if (!catalogue_.acceptsSignUps())
            return send(full());
        const auto slowedBy = [name](std::chrono::seconds wait) {
            return slowed(pages::signUp(name, {QStringLiteral("Too many sign-ups. Try again in %1 s.").arg(wait.count()), Field::password}),
                          wait);
        };
        // Comes before the name is looked up: while a wait runs, a sign-up does not learn whether
        // its name is taken.
        if (const auto wait = signUps_.wait(); wait.count() > 0)
            return send(slowedBy(wait));
        const auto taken = [fault] { return fault(QStringLiteral("That name is taken. Choose another."), Field::name); };
        // Spares the pool a hash for a name already known to be taken. The change below finds out
        // again, as the name may go while the hash runs.
        if (catalogue_.nameTaken(name)) {
            // Counted whether it makes an account or not.
            signUps_.failed();
            return send(taken());
        }
        // Carries the result from the pool's thread to the answer. The work touches only its own
        // copies, neither this object nor the catalogue.
        auto hash = std::make_shared<QString>();
        const bool queued = answers_.hash(
            [password = *form->password, hash] { *hash = hashPassword(password); },
            [this, name, hash, full, taken, send] {
                // Shared, because the attempt fills them and the separate answer reads them,
                // perhaps several attempts later when the file is locked.
                auto token = std::make_shared<QString>();
                auto room = std::make_shared<bool>(true);
                answers_.change(
                    [this, name, hash, token, room] {
                        // Other sign-ups may have taken the room or the name meanwhile.
                        *room = catalogue_.acceptsSignUps();
                        return *room ? catalogue_.signUpHashed(name, *hash, *token) : Catalogue::Change::refused;
                    },
                    [this, name, full, taken, send, token, room](Catalogue::Change change) {
                        switch (change) {
                        case Catalogue::Change::done:
                            // The name shown is read back from the catalogue by the new token, not
                            // taken from the form.
                            return send(html(pages::signedIn(QStringLiteral("tokenSignup"), *token,
                                                             catalogue_.accountName(*token))));
                        case Catalogue::Change::refused:
                            // `refused` stands for two cases, which `room` tells apart: false
                            // means no account fits any more (503), true that the name went to
                            // another sign-up (400).
                            return send(*room ? taken() : full());
                        case Catalogue::Change::notKept:
                        case Catalogue::Change::locked:
                            return send(html(pages::signUp(name, {QStringLiteral("The account could not be kept. Try again later."),
                                                                  Field::password}),
                                             Status::InternalServerError));
                        }
                    });
            });
        if (!queued)
            return send(slowedBy(std::chrono::seconds(1)));
        // Counted as soon as the hash is queued, not when it is done, so that a sign-up posted
        // meanwhile already finds it counted.
        signUps_.failed();
    });
    // The token arrives as a cookie, never in the address.
    const auto signedInAccount = [this](const QHttpServerRequest& request) {
        // Gives an empty token both without a cookie and for a token that is no account's any
        // more, so callers test one thing.
        const QString token = pages::cookie(request.value("Cookie"), pages::cookieName);
        return !token.isEmpty() && catalogue_.isAccount(token) ? token : QString();
    };
    addRoute(server, "/account/account", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        // A page asked for without an account is the sign-in page with status 200; the posted
        // change below answers the same page with 401.
        return token.isEmpty() ? html(pages::signIn()) : html(pages::profile(catalogue_.accountName(token)));
    });
    addRoute(server, "/account/password", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        return token.isEmpty() ? html(pages::signIn()) : html(pages::changePassword(catalogue_.accountName(token)));
    });
    // A wrong current password counts as a failed sign-in of the user that sent it.
    server.route("/account/password", Method::Post,
                 [this, signedInAccount](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const auto send = answers_.later(std::move(given), request);
        const QString token = signedInAccount(request);
        if (token.isEmpty())
            return send(html(pages::signIn(), Status::Unauthorized));
        const QString name = catalogue_.accountName(token);
        const auto page = [name](const QString& words, Field field, Status status) {
            return html(pages::changePassword(name, {words, field}), status);
        };
        const auto form = passwordChange(request);
        if (!form)
            return send(page(QStringLiteral("Password too long."), Field::current, Status::BadRequest));
        if (!form->current || !form->fresh || !form->again)
            return send(page(notText, Field::current, Status::BadRequest));
        if (form->fresh->isEmpty())
            return send(page(QStringLiteral("Choose a new password."), Field::password, Status::BadRequest));
        if (*form->fresh != *form->again)
            return send(page(QStringLiteral("The new passwords differ."), Field::password, Status::BadRequest));
        // The same throttle as the sign-in's: guesses at the current password here and on the
        // sign-in page add up to one wait.
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::changePassword(name, {QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                                   .arg(wait.count()),
                                                               Field::current}),
                               wait));
        const auto wrong = [page] { return page(QStringLiteral("Wrong password."), Field::current, Status::Unauthorized); };
        const QString hash = catalogue_.passwordHash(token);
        // Refused and counted without a hash, as neither an absent hash nor an empty password is
        // put to the comparison.
        if (hash.isEmpty() || form->current->isEmpty()) {
            signInFailures_.failed();
            return send(wrong());
        }
        // Stays empty where the current password is wrong; that is how the answer below learns of
        // it.
        auto fresh = std::make_shared<QString>();
        // Comparing the old password and hashing the new one are one piece of work and take one
        // place in the queue. A wrong password costs only the comparison.
        const bool queued = answers_.hash(
            [hash, current = *form->current, wanted = *form->fresh, fresh] {
                if (passwordMatches(hash, current))
                    *fresh = hashPassword(wanted);
            },
            [this, token, fresh, page, wrong, send] {
                // Closes the begin() below before the ways part, so that no outcome leaves it
                // open; true counts a failure.
                signInFailures_.end(fresh->isEmpty());
                if (fresh->isEmpty())
                    return send(wrong());
                answers_.change(
                    [this, token, fresh] {
                        // Copied anew at each attempt, so that a retry after a lock starts from
                        // the cookie's token. What the call leaves in it goes unused: the page
                        // that follows has the user sign in again.
                        QString renewed = token;
                        return catalogue_.changePassword(renewed, *fresh);
                    },
                    [page, send](Catalogue::Change change) {
                        switch (change) {
                        case Catalogue::Change::done:
                            return send(html(account_pages::passwordChanged()));
                        case Catalogue::Change::refused:
                            // Changed or ended meanwhile: this sign-in is over.
                            return send(html(account_pages::signIn(), Status::Unauthorized));
                        case Catalogue::Change::notKept:
                        case Catalogue::Change::locked:
                            return send(page(QStringLiteral("The new password could not be kept. Try again later."),
                                             Field::password, Status::InternalServerError));
                        }
                    });
            });
        if (!queued)
            return send(slowed(pages::changePassword(name, {QStringLiteral("Too many sign-ins at once. Try again in 1 s."), Field::current}),
                               std::chrono::seconds(1)));
        // Skipped when nothing was queued, as no end() would follow.
        signInFailures_.begin();
    });
}

// Compares with a snapshot of the accounts, then looks whether the name has entries not compared
// yet, and runs again for those alone. Say the snapshot holds hash A and the password changes to B
// while the pool works: A gives no live account, B is not in `checked`, so a second round compares
// B. The rounds end when nothing new turns up, and the one begin() of the caller stays open across
// them until a round calls end().
bool AccountRoutes::checkSignIn(const QString& name, const QString& password, const QList<Catalogue::StoredPassword>& checked,
                                const QList<Catalogue::StoredPassword>& accounts, const AnswerQueue::Answer& send)
{
    // None where no account matched. The pool's thread writes it, and the lambda after it reads
    // it.
    auto token = std::make_shared<std::optional<QString>>();
    return answers_.hash(
        [accounts, password, token] { *token = Catalogue::matchingAccount(accounts, password); },
        [this, name, password, checked = checked + accounts, token, send] {
            // The match was made against the snapshot, so its token may have ended since.
            if (*token && catalogue_.isAccount(**token)) {
                signInFailures_.end(false);
                return send(html(account_pages::signedIn(QStringLiteral("tokenSignin"), **token,
                                                         catalogue_.accountName(**token))));
            }
            // A password changed meanwhile gave its account a new token and hash: the sign-in is
            // answered as the account is now, never with a token that has ended.
            QList<Catalogue::StoredPassword> changed;
            for (const Catalogue::StoredPassword& account : catalogue_.passwordsNamed(name))
                if (!checked.contains(account))
                    changed.append(account);
            if (!changed.isEmpty()) {
                if (checkSignIn(name, password, checked, changed, send))
                    return;
                // The queue was full before the new entries could be compared: the attempt is
                // closed without counting a failure.
                signInFailures_.end(false);
                return send(tooManySignIns(name));
            }
            signInFailures_.end(true);
            send(wrongSignIn(name));
        });
}

} // namespace velora::catalogue::detail
