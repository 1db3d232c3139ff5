#pragma once

#include "Catalogue.h"
#include "FailureThrottle.h"
#include "LaterAnswer.h"
#include "PasswordWork.h"
#include "WaitingChanges.h"

#include <QHttpServer>

class QObject;

namespace velora::catalogue::detail {

// The account site: sign-in, sign-up, the profile and its password change, whose messages the
// program reads. A sign-in, sign-up or password change is answered once its password hash has
// run on passwords_, or at once with 429 while PasswordWork::most are there already; an account
// made or a password changed waits on `changes` while another program holds the file locked.
class AccountRoutes {
public:
    AccountRoutes(Catalogue& catalogue, WaitingChanges& changes, QObject* parent)
        : catalogue_(catalogue), changes_(changes), passwords_(parent)
    {
    }

    void addTo(QHttpServer& server);
    // Answers that wait for a hash.
    bool answersPending() const { return passwords_.pending() > 0; }

private:
    // Checks a sign-in's password against the accounts of its name not checked yet, then answers;
    // false, with nothing queued, while PasswordWork::most are there already.
    bool checkSignIn(const QString& name, const QString& password, const QList<Catalogue::StoredPassword>& checked,
                     const QList<Catalogue::StoredPassword>& accounts, const LaterAnswer& send);

    Catalogue& catalogue_;
    WaitingChanges& changes_;
    // Failed sign-ins, whatever account or address: guesses spread over addresses or names are as
    // slow as any.
    FailureThrottle signInFailures_;
    // Sign-ups, each one counted: it makes an account or tells that a name is taken.
    FailureThrottle signUps_;
    // The hashes of sign-ins and sign-ups, off the serving thread.
    PasswordWork passwords_;
};

} // namespace velora::catalogue::detail
