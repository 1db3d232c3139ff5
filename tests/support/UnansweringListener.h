#pragma once

#include <QUrl>
#include <memory>

class QSocketNotifier;

namespace velora::test {

// A listener of this user on 127.0.0.1 whose queue of connections not yet taken is full, so that
// the kernel drops every further attempt to connect: one is neither made nor refused, as over a
// link that is down. Opening lets the queue take connections again (a taken one is not made).
class UnansweringListener {
public:
    UnansweringListener();
    ~UnansweringListener();
    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;

    // False where the queue could not be filled.
    bool isFull() const { return filler_ >= 0; }
    quint16 port() const { return port_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    // Takes what waits in the queue, and what comes from now on: connections are made again.
    void open();

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
    std::unique_ptr<QSocketNotifier> taking_;
};

} // namespace velora::test
