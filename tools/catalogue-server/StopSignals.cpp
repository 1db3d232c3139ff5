/*
 * Turns a signal into a call on the event loop: the handler only sets a flag and writes a byte to
 * a pipe, and a notifier on the read end runs the stop function. Pipe and flag belong to the whole
 * process, so only one StopSignals may exist at a time. A signal caught before that object exists
 * leaves its byte waiting in the pipe.
 */
#include "StopSignals.h"

#include "foundation/Error.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace velora::catalogue {

namespace {

int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t asked = 0;

extern "C" void onStopSignal(int signal)
{
    asked = 1;
    // write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const char number = char(signal);
    (void)!::write(pipeEnds[1], &number, 1);
    errno = saved;
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

void StopSignals::catchFromNow()
{
    if (pipeEnds[0] >= 0)
        return;
    // Non-blocking, so that a full pipe cannot stall the handler and the draining read ends once
    // the pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error(QStringLiteral("cannot make the pipe that hands signals on: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&held, signal);
    }
    // A program that started this one may have held them blocked across exec: one sent since is
    // taken now.
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

bool StopSignals::wereAsked()
{
    return asked != 0;
}

StopSignals::StopSignals(std::function<void()> stop, QObject* parent) : QObject(parent), stop_(std::move(stop))
{
    catchFromNow();
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char taken[16];
        while (::read(pipeEnds[0], taken, sizeof taken) > 0) {
        }
        if (std::exchange(stopping_, true))
            return;
        stop_();
    });
}

StopSignals::~StopSignals()
{
    // Default handling comes back before the pipe closes, so that no later signal writes to a
    // closed or reused descriptor.
    for (const int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace velora::catalogue
