#pragma once

#include "data/DataFixture.h"
#include "networking/NetworkingSupport.h"

#include "data/Network/VeloraNetworkService.h"
#include "data/Repository/Repository.h"

#include "support/ServedCatalogue.h"
#include "rx/BehaviorSubject.h"
#include "rx/Schedulers.h"
#include "support/FakeReachability.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace velora::test {

using namespace std::chrono_literals;

// Puts every scheduler handed out afterwards on virtual time; real I/O still needs the event loop.
struct VirtualTime {
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};

    // Pumps the event loop and runs what is due now until `condition` holds, then once more
    // so that what the last step scheduled has run too.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        const bool held = waitUntil([&] {
            scheduler->advanceBy(rx::Duration::zero());
            return condition();
        });
        scheduler->advanceBy(rx::Duration::zero());
        return held;
    }
};

// The catalogue service on a free loopback port:
//   images      img-a, img-b, img-c
//   collections cln-sea: img-a, img-b;  cln-woods: img-b, img-c
//   category    cat-nature: cln-sea, cln-woods
//   sections    sec-0 (order 1, no segments), sec-1 (order 2: cln-sea, cat-nature)
//   account     token kToken, liking nothing at first
class CatalogueService : public ServedCatalogue {
public:
    CatalogueService();
};

// Every write of objects of the stored class fails from now on, inside the store itself.
void failWritesOf(const QString& className);
// Undoes failWritesOf.
void allowWritesOf(const QString& className);
// Every read of objects of the stored class fails from now on.
void failReadsOf(const QString& className);
// Whether a write transaction holds the store now.
bool aWriteIsRunning();

// The events a stream delivered, whatever the thread, and whether the stream itself ended.
template <class T>
class EventLog {
public:
    explicit EventLog(const rx::Observable<rx::Event<T>>& stream)
    {
        subscription_ = stream.subscribe(rx::AnyObserver<rx::Event<T>>::withEventHandler(
            [events = events_, ended = ended_, failed = failed_](const rx::Event<rx::Event<T>>& event) {
                if (event.isNext()) {
                    (*events)(event.element());
                    return;
                }
                *failed = event.isError();
                *ended = true;
            }));
    }
    ~EventLog() { subscription_.dispose(); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<rx::Event<T>> events() const { return events_->values(); }
    std::size_t size() const { return events_->size(); }
    bool ended() const { return *ended_; }
    // Whether the stream itself ended with an error, not with an error event.
    bool failed() const { return *failed_; }
    // Each event as "next a,b", "error" or "completed".
    QStringList kinds() const;

private:
    std::shared_ptr<Recorder<rx::Event<T>>> events_ = std::make_shared<Recorder<rx::Event<T>>>();
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
    rx::Disposable subscription_;
};

template <class E>
QString label(const E& entity)
{
    return entity.id();
}

template <class E>
QString label(const std::vector<E>& entities)
{
    return ids(entities).join(QLatin1Char(','));
}

template <class T>
QStringList EventLog<T>::kinds() const
{
    QStringList kinds;
    for (const auto& event : events())
        kinds << (event.isNext() ? QStringLiteral("next ") + label(event.element())
                                 : event.isError() ? QStringLiteral("error") : QStringLiteral("completed"));
    return kinds;
}

// A repository over a real store in temporary folders, the catalogue service and virtual time.
class RepositoryTest : public VirtualTime, public DataTest {
protected:
    // A network service speaking to `baseUrl` with the current token.
    std::shared_ptr<NetworkServiceProtocol> networkTo(const QUrl& baseUrl)
    {
        return std::make_shared<VeloraNetworkService>(std::make_shared<Provider>(token.asObservable(), client, baseUrl));
    }

    // Stores in one write job, and lets the live queries take it in before anything subscribes.
    void given(const std::function<void()>& block)
    {
        job(block);
        QCoreApplication::processEvents();
    }

    // The requests sent so far, counted as they start.
    int requests() const { return tasks.resumed; }

    CatalogueService catalogue;
    rx::BehaviorSubject<std::optional<QString>> token{QString::fromLatin1(CatalogueService::kToken)};
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(scheduler);
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    std::shared_ptr<Repository> repository = Repository::create(service, networkTo(catalogue.baseUrl()), reachability);
    rx::PublishSubject<rx::Unit> force;
    TaskCounter tasks;
};

} // namespace velora::test
