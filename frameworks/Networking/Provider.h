#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include "Response.h"
#include "Velora.h"
#include "VeloraConst.h"
#include "foundation/HttpClient.h"

#include <QString>
#include <memory>
#include <optional>

namespace velora {

// Sends catalogue requests. The account token comes from `authProvider` (the reactive stored
// token); the latest value is used for each request, and only on the calls whose target asks
// for it. Over plain http to this computer every request, with the token or without, goes only
// to this user's own listener (HttpClient checks each connection); to another user's it fails
// unsent as a transport error, as when the service is offline. A request delivers one Response
// with a status in 200-299 and completes, or fails with RxVeloraProviderError; disposing it
// aborts the transfer.
class Provider {
public:
    Provider(rx::Observable<std::optional<QString>> authProvider, std::shared_ptr<HttpClient> client,
             QUrl baseUrl = VeloraConst::target().baseUrl);
    ~Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    rx::Observable<Response> request(const Velora& target) const;
    // False when a request that carried a token is refused as unauthorised (401), and when a
    // change of the account's likes made without a sign-in is; true when a request that carried
    // a token succeeds; nothing for other requests without a token.
    rx::Observable<bool> authorized() const { return authorized_.asObservable(); }

    // A token the catalogue refused (401), with whether the refused call was a change of the
    // account's likes: it was not made.
    struct Refusal {
        QString token;
        bool change = false;
    };
    rx::Observable<Refusal> refusals() const { return refusals_.asObservable(); }

private:
    struct Token;
    std::shared_ptr<Token> token_;
    rx::Disposable tokenSubscription_;
    std::shared_ptr<HttpClient> client_;
    QUrl baseUrl_;
    rx::PublishSubject<bool> authorized_;
    rx::PublishSubject<Refusal> refusals_;
};

} // namespace velora
