/*
 * Measures what one event costs on its way through multiply, filter and sum, built in turn from
 * nested std::function calls, from a subject with operators, and from the same operators without a
 * subject. The three single-threaded benchmarks time themselves through a shared helper and leave
 * their figures in globals, which main() compares after the run. A fourth feeds one subject from
 * two threads and appears only in the library's own report.
 */
#include "rx/Rx.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace velora::rx;

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds per event of each chain, filled in by the benchmarks for the summary.
double functionNs = 0;
double subjectNs = 0;
double directNs = 0;

// The work every chain does: multiply, keep the even results, add them up.
inline int transform(int v)
{
    // Tripling keeps the parity, so every second event passes keep(): 0, 1, 2, 3 become 0, 3, 6,
    // 9, of which 0 and 6 are added up.
    return v * 3;
}
inline bool keep(int v)
{
    return v % 2 == 0;
}

template<class Body>
double nanosecondsPerEvent(benchmark::State& state, Body body)
{
    // The library may call a benchmark several times with growing iteration counts. Each call
    // overwrites the global, so the summary shows the last one.
    const auto start = Clock::now();
    int i = 0;
    for (auto _ : state)
        body(i++);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(state.iterations());
}

void BM_FunctionChain(benchmark::State& state)
{
    long long sum = 0;
    std::function<void(int)> sink = [&](int v) { sum += v; };
    std::function<void(int)> filter = [&](int v) {
        if (keep(v))
            sink(v);
    };
    std::function<void(int)> map = [&](int v) { filter(transform(v)); };
    functionNs = nanosecondsPerEvent(state, [&](int i) { map(i); });
    benchmark::DoNotOptimize(sum);
}

void BM_SubjectChain(benchmark::State& state)
{
    long long sum = 0;
    PublishSubject<int> subject;
    auto subscription = subject.asObservable().map(transform).filter(keep).subscribe([&](int v) { sum += v; });
    subjectNs = nanosecondsPerEvent(state, [&](int i) { subject.onNext(i); });
    benchmark::DoNotOptimize(sum);
    subscription.dispose();
}

// The same operators fed straight from create()'s observer: no subject, so no serialisation.
void BM_DirectChain(benchmark::State& state)
{
    long long sum = 0;
    // Filled when subscribe() runs the create() callback. That has to happen before the loop,
    // which dereferences it for every event.
    std::optional<AnyObserver<int>> input;
    auto subscription = Observable<int>::create([&](AnyObserver<int> observer) {
                            input.emplace(std::move(observer));
                            return Disposable();
                        })
                            .map(transform)
                            .filter(keep)
                            .subscribe([&](int v) { sum += v; });
    directNs = nanosecondsPerEvent(state, [&](int i) { input->onNext(i); });
    benchmark::DoNotOptimize(sum);
    subscription.dispose();
}

// Two threads feeding one subject at once: the price of the serialisation under contention.
void BM_SubjectChainContended(benchmark::State& state)
{
    // Static, so both threads share one subject, one subscription and one sum. The language runs
    // each initialisation once, even when the threads arrive together.
    static std::atomic<long long> sum{0};
    static PublishSubject<int> subject;
    static const Disposable subscription = subject.asObservable().map(transform).filter(keep).subscribe([](int v) {
        sum.fetch_add(v, std::memory_order_relaxed);
    });
    // Each thread counts for itself, so both send 0, 1, 2 and so on.
    int i = 0;
    for (auto _ : state)
        subject.onNext(i++);
}

} // namespace

BENCHMARK(BM_FunctionChain);
BENCHMARK(BM_SubjectChain);
BENCHMARK(BM_DirectChain);
// Wall-clock time, so that waiting for the other thread counts too.
BENCHMARK(BM_SubjectChainContended)->Threads(2)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A figure still at zero means a filter left that benchmark out.
    if (functionNs > 0 && subjectNs > 0)
        std::printf("subject -> map -> filter -> subscriber: %.1f ns/event; std::function chain: %.1f ns/event; ratio %.2f (goal: within 3x)\n",
                    subjectNs, functionNs, subjectNs / functionNs);
    if (subjectNs > 0 && directNs > 0)
        std::printf("the same chain without a subject: %.1f ns/event; the subject's thread safety costs %.1f ns/event\n", directNs,
                    subjectNs - directNs);
    return 0;
}
