#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace velora::test {

// Who makes a flood's connections, and how they take their answers.
struct FloodClient {
    // 0: this user; k: the k-th other user (otherUser(k) of ForeignListener.h, root only).
    int otherUser = 0;
    // Bytes of receive buffer asked of the system before connecting; 0 leaves its own.
    int receiveBuffer = 0;
    // Whether it reads its answers; one that does not sees a connection closed once reset or ended.
    bool reads = true;
};

// Connections to 127.0.0.1:`port` from a child process: `count` of them, one after another, each
// sending `opening` once connected and nothing after, kept open until the server closes them. The
// child is of the user `client` names. It makes its connections whether the caller's event loop
// runs or not, as another program does.
class ConnectionFlood {
public:
    // With `reopens`, each connection the server closes is opened again at once, so many times in all.
    ConnectionFlood(quint16 port, int count, QByteArray opening, FloodClient client = {}, int reopens = 0);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    // Whether the child runs, as the user asked for.
    bool started() const { return started_; }
    // Its connections made and sent on, less those the server closed since, as the child last told.
    int open();
    // Connections the server closed, refused ones included, and those that could not be made.
    int closed();
    // Whether it still opens again what the server closes.
    bool reopening();

private:
    void readReports();

    pid_t child_ = -1;
    int reports_ = -1;
    int control_ = -1;
    bool started_ = false;
    int open_ = 0;
    int closed_ = 0;
    int failed_ = 0;
    bool reopening_ = false;
};

} // namespace velora::test
