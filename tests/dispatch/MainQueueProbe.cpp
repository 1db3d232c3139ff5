#include "dispatch/MainQueue.h"

#include <QCoreApplication>
#include <thread>

using namespace std::chrono_literals;

// An application that ends while a worker still posts to the main queue, as a program does whose
// workers finish after its loop. Exits 0 when the late work was dropped quietly.
int main(int argc, char** argv)
{
    auto* app = new QCoreApplication(argc, argv);
    bool ran = false;
    velora::dispatch::MainQueue::async([&] { ran = true; });
    QCoreApplication::processEvents();
    delete app;
    std::thread worker([] {
        velora::dispatch::MainQueue::async([] {});
        velora::dispatch::MainQueue::asyncAfter(1ms, [] {});
    });
    worker.join();
    return ran ? 0 : 1;
}
