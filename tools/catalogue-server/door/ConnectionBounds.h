#pragma once

#include <QtGlobal>
#include <chrono>

namespace velora::catalogue {

// What the catalogue service holds for its connections is bounded whatever its own user's
// processes do (docs/catalogue-api.md gives the figures).
struct ConnectionBounds {
    // A request, head and body together, is at most this; a larger one is answered 431 (head) or
    // 413 (body) at once and its connection closed once the client has sent the rest, or the
    // second after the answer is sent, whichever comes first.
    static constexpr qint64 maxRequestSize = 256 * 1024;
    static constexpr std::chrono::seconds discardTimeout{5};
    // Answers not yet sent. A connection holding more than the first is read no further until its
    // client has read half. While all connections together hold more than the second, none of them
    // that still holds some is read, until they hold half of it. Past the third, the connection
    // holding the most is reset.
    static constexpr qint64 connectionUnsentBudget = 4 * 1024 * 1024;
    static constexpr qint64 unsentBudget = 32 * 1024 * 1024;
    static constexpr qint64 mostUnsent = 48 * 1024 * 1024;
    // What the system holds of a connection's answers, sent and not yet acknowledged or waiting to
    // be sent, in its own accounting: set on each connection, so that answers left unread stay
    // bounded in the system as they do here.
    static constexpr int systemSendBuffer = 128 * 1024;
    // A connection that moves no byte for the first (a read of its client seen at the send deadline
    // counts) is closed, as is one whose request head is not
    // whole the second after its first byte (empty lines before it count as its bytes), or whose
    // request is not whole by then and a second for each minBodyRate bytes of body it declares.
    static constexpr std::chrono::seconds idleTimeout{30};
    static constexpr std::chrono::seconds headTimeout{10};
    static constexpr qint64 minBodyRate = 16 * 1024;
    // A connection whose answer waits, here or in the system's buffer, and whose client reads
    // nothing of it for this long is reset. What is measured is what the client's process has read
    // from its socket, as the kernel counts it (received less what waits in its buffer): a steady
    // slow reader moves it with each read, though its window opens only once its buffer has room for
    // much and the bytes the system hands on stand still meanwhile. The kernel is asked only when
    // the deadline comes, sendTimeout after a byte last moved (bytes handed to the system, an answer
    // begun, a read seen at such a look), and what it tells is compared with what it told at the
    // look before: so a client that stops reading is reset 10 to 20 s after the last byte moved.
    // The program reads its answers as they come; one that reads nothing for so long on loopback
    // has stopped. Where the kernel lists no client side, or cannot be asked (said once on the
    // console), the bytes its side took from the system's buffer are measured instead.
    static constexpr std::chrono::seconds sendTimeout{10};
    // Open connections at most: 256, fewer where the descriptor limit is lower. A newcomer beyond
    // closes a connection that holds no work begun (one that never sent a byte, then a request not
    // whole slowRequest after its first byte, then the longest idle between requests), or is closed
    // at once where there is none. Bytes come and not yet read, a request under way and not slow,
    // and an answer not all sent are work begun.
    static int connectionLimit();
    static constexpr std::chrono::seconds slowRequest{2};
    // The server ends a connection for misconduct (an answer not read, a budget passed, a request
    // too large, a newcomer beyond the table) with a reset: the system keeps nothing of it to send.
};

} // namespace velora::catalogue
