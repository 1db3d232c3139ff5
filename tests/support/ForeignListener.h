#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace velora::test {

// A listener on 127.0.0.1 of another user (nobody), in a child process of its own: only root
// can start one. It hands back the head of each request it gets and answers 200 with "[]".
class ForeignListener {
public:
    static constexpr uid_t uid = 65534;
    static bool possible();

    ForeignListener();
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    // 0 when the child could not listen as that user.
    quint16 port() const { return port_; }
    // The heads of the requests received since the last call.
    QByteArray received();

private:
    pid_t child_ = -1;
    int heads_ = -1;
    quint16 port_ = 0;
};

} // namespace velora::test
