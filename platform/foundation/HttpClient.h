#pragma once

#include "rx/Observable.h"
#include "rx/Scheduler.h"

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <memory>

namespace velora {

// The one HTTP client of the program. A request is a stream that sends it on subscription,
// delivers one HttpResponse (any status) and completes, or fails with an HttpError; disposing
// the subscription aborts the transfer. Only http and https URLs are fetched. No cookies are
// stored or sent and nothing is cached. Every plain-http request, and each hop of its redirects,
// goes over a connection of its own, judged once made (CheckedConnectionReply): one that reaches
// this machine, under whatever name, must have this user's server side, and one to another host
// may not carry an Authorization header; else the request fails unsent with a transport error,
// as when the service is down. The transfers run on the main
// thread's event loop, so answers arrive on the main thread; subscribing and disposing work from
// any thread.
class HttpClient {
public:
    // Names of the notifications posted for requests marked `postsTaskNotifications`.
    // Transfers are never suspended; the name exists for observers that count suspensions.
    static const QString taskResumedNotification;
    static const QString taskSuspendedNotification;
    static const QString taskCompletedNotification;
    // Posted on the main thread, for every request, when its connection was refused or closed
    // before the answer was whole, as when a service stops, or could not be made at all; its
    // "url" is where it went, and "unconnected" is true for a plain-http connection neither made
    // nor refused (within the request's `connectTimeout`, or the network unreachable).
    static const QString connectionFailedNotification;
    // Posted on the main thread, for every request, when an answer came (any status, a redirect
    // too); its "url" is where it went.
    static const QString answeredNotification;

    // Timeouts run on `timeoutScheduler`.
    explicit HttpClient(rx::SchedulerPtr timeoutScheduler);
    ~HttpClient();

    rx::Observable<HttpResponse> request(HttpRequest request) const;

private:
    class Engine;
    std::shared_ptr<Engine> engine_;
};

} // namespace velora
