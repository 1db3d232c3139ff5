/*
 * Turns a catalogue target into an HTTP request, adds the account token where it is wanted, and
 * sorts the outcome into a response or an error. A subscription to the token stream writes the
 * latest token into a shared Token, which each request reads when it is subscribed to. Some
 * outcomes are also published on the authorized and refusals streams, before a bad status is
 * thrown.
 */
#include "Provider.h"

#include "RxVeloraProviderError.h"
#include "foundation/HttpError.h"

#include <mutex>

namespace velora {

// Shared by the token subscription and the requests; `value` is read and written only under the
// mutex, so they may run on different threads.
struct Provider::Token {
    mutable std::mutex mutex;
    std::optional<QString> value;

    std::optional<QString> get() const
    {
        std::lock_guard lock(mutex);
        return value;
    }
};

namespace {

// An HttpError becomes a transport or timeout error with status 0 and no body; any other exception
// passes through unchanged.
std::exception_ptr providerError(const std::exception_ptr& error, bool tokenReplaced)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& http) {
        return std::make_exception_ptr(RxVeloraProviderError(
            http.kind() == HttpError::Kind::timeout ? RxVeloraProviderError::Kind::timeout
                                                    : RxVeloraProviderError::Kind::transport,
            http.message(), 0, {}, tokenReplaced));
    } catch (...) {
        return error;
    }
}

} // namespace

Provider::Provider(rx::Observable<std::optional<QString>> authProvider, std::shared_ptr<HttpClient> client,
                   QUrl baseUrl)
    : token_(std::make_shared<Token>()), client_(std::move(client)), baseUrl_(std::move(baseUrl))
{
    // The weak pointer keeps the subscription from owning the token, so a value arriving after the
    // last owner is gone is dropped.
    std::weak_ptr<Token> weak = token_;
    tokenSubscription_ = authProvider.subscribe([weak](const std::optional<QString>& token) {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->value = token;
        }
    });
}

Provider::~Provider()
{
    tokenSubscription_.dispose();
}

rx::Observable<Response> Provider::request(const Velora& target) const
{
    // Copies are captured rather than `this`, so a request still running does not depend on the
    // Provider being alive.
    auto token = token_;
    auto client = client_;
    auto authorized = authorized_;
    auto refusals = refusals_;
    const QUrl url = target.url(baseUrl_);
    return rx::Observable<Response>::deferred([token, client, url, target, authorized, refusals] {
        HttpRequest request;
        request.method = target.method();
        request.url = url;
        request.body = target.body();
        request.postsTaskNotifications = true;
        request.headers.emplaceBack("Accept", "application/json");
        if (!request.body.isEmpty())
            request.headers.emplaceBack("Content-Type", "application/json");
        // Read once at subscription, then kept for the whole call; `replaced` later compares it
        // with the token stored by then.
        const auto current = token->get();
        // Over plain http the client checks the connection that carries it: nothing goes to
        // another user's listener on this computer, with the token or without.
        const bool carriesToken =
            target.authentication() != Velora::Authentication::none && current && !current->isEmpty();
        if (carriesToken)
            request.headers.emplaceBack("Authorization", "Bearer " + current->toUtf8());
        // A sign-in or sign-out since the call went, from none to one included.
        const auto replaced = [token, current, signs = target.authentication() != Velora::Authentication::none] {
            return signs && token->get() != current;
        };
        return client->request(request)
            .catchError([replaced](std::exception_ptr error) {
                // Placed before map so that only the client's own failures pass through here, not
                // the status error thrown below.
                return rx::Observable<Response>::error(providerError(error, replaced()));
            })
            .map([replaced, carriesToken, current, change = target.method() != "GET",
                  signs = target.authentication() == Velora::Authentication::required, authorized,
                  refusals](const Response& response) {
                // With a token, status 200 publishes true, 401 publishes false and 500 publishes
                // nothing.
                if (carriesToken && (response.isSuccess() || response.statusCode == 401))
                    authorized.onNext(response.isSuccess());
                // A change of the account's likes refused for want of a sign-in asks for one.
                if (!carriesToken && signs && change && response.statusCode == 401)
                    authorized.onNext(false);
                // `carriesToken` implies that `current` holds a value, so the dereference is
                // valid.
                if (carriesToken && response.statusCode == 401)
                    refusals.onNext({*current, change});
                // Thrown last, because leaving earlier would skip the reports above.
                if (!response.isSuccess())
                    throw RxVeloraProviderError(RxVeloraProviderError::Kind::status,
                                                QStringLiteral("the catalogue answered %1").arg(response.statusCode),
                                                response.statusCode, response.body.left(4096), replaced());
                return response;
            });
    });
}

} // namespace velora
