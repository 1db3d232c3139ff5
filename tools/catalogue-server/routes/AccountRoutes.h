#pragma once

#include "Catalogue.h"
#include "FailureThrottle.h"
#include "AnswerQueue.h"

#include <QHttpServer>


namespace velora::catalogue::detail {

// The account site: sign-in, sign-up, the profile and its password change, whose messages the
// program reads. A sign-in, sign-up or password change is answered once its password hash has
// run on `answers`, or at once with 429 while AnswerQueue::mostHashes are there already; an
// account made or a password changed waits there too while another program holds the file locked.
class AccountRoutes {
public:
    AccountRoutes(Catalogue& catalogue, AnswerQueue& answers) : catalogue_(catalogue), answers_(answers) {}

    void addTo(QHttpServer& server);

private:
    // Checks a sign-in's password against the accounts of its name not checked yet, then answers;
    // false, with nothing queued, while AnswerQueue::mostHashes are there already.
    bool checkSignIn(const QString& name, const QString& password, const QList<Catalogue::StoredPassword>& checked,
                     const QList<Catalogue::StoredPassword>& accounts, const AnswerQueue::Answer& send);

    Catalogue& catalogue_;
    AnswerQueue& answers_;
    // Failed sign-ins, whatever account or address: guesses spread over addresses or names are as
    // slow as any.
    FailureThrottle signInFailures_;
    // Sign-ups, each one counted: it makes an account or tells that a name is taken.
    FailureThrottle signUps_;
};

} // namespace velora::catalogue::detail
