/*
 * Makes a FIFO and feeds it from a thread of its own: the thread waits for a reader, then for
 * release(), writes the contents and closes. The mutex guards released_ and stopping_, and the
 * destructor sets the latter, so the thread can be joined at either wait.
 */
#include "support/PipedFile.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::test {

PipedFile::PipedFile(const QString& path, QByteArray contents) : path_(path)
{
    const QByteArray name = QFile::encodeName(path);
    QFile::remove(path);
    made_ = ::mkfifo(name.constData(), 0600) == 0;
    if (made_)
        feeder_ = std::thread([this, name, contents = std::move(contents)] { feed(name, contents); });
}

PipedFile::~PipedFile()
{
    {
        // Set under the mutex, so the feeder cannot miss the notification between testing the flag
        // and going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (feeder_.joinable())
        feeder_.join();
    QFile::remove(path_);
}

void PipedFile::release()
{
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void PipedFile::feed(const QByteArray& path, const QByteArray& contents)
{
    // A reader gone early must not end the test.
    sigset_t pipes;
    sigemptyset(&pipes);
    sigaddset(&pipes, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipes, nullptr);
    // Without a reader a non-blocking open fails: it is tried until one comes.
    int fd = -1;
    std::unique_lock lock(mutex_);
    while (fd < 0 && !stopping_) {
        fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (fd < 0)
        return;
    opened_ = true;
    changed_.wait(lock, [this] { return released_ || stopping_; });
    // When both flags are set, release wins and the contents are still sent.
    const bool send = released_;
    lock.unlock();
    if (!send) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, 0);
    // Blocking again, a write may wait for the reader or take only part. With SIGPIPE blocked, a
    // reader that has gone shows as -1 and ends the loop.
    for (qsizetype sent = 0; sent < contents.size();) {
        const ssize_t written = ::write(fd, contents.constData() + sent, size_t(contents.size() - sent));
        if (written <= 0)
            break;
        sent += written;
    }
    ::close(fd);
}

} // namespace velora::test
