#pragma once

#include "rx/AnyObserver.h"
#include "rx/PublishRelay.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QString>
#include <memory>

namespace velora {

class Preferences;

// Whether to tell the user that a sign-in may not last beyond this run, because the secret store
// did not keep its token: there is no keyring, or it refused, or it did not answer in time; and,
// when the keyring keeps it late after all, that it lasts, whether or not the first word was put
// away. A sign-in is the token arriving while none was held: the same token written again, or the
// next page of the account site, is none. Also why the program is signed out without the user's
// asking: the keyring gave no sign-in at start, or the catalogue refused the token.
class SignInNoticeViewModel {
public:
    explicit SignInNoticeViewModel(std::shared_ptr<Preferences> preferences);

    // The user has read the notice.
    rx::AnyObserver<rx::Unit> dismiss() const { return dismiss_.asObserver(); }
    // Shown from such a sign-in, again from its late keeping, and from a loss, until dismissed or
    // signed out.
    rx::Driver<bool> isNoticeHidden() const { return noticeHidden_; }
    // How long the sign-in lasts, or that it ended.
    rx::Driver<QString> title() const { return title_; }
    // Why, in the user's words.
    rx::Driver<QString> reason() const { return reason_; }

private:
    rx::PublishRelay<rx::Unit> dismiss_;
    rx::Driver<bool> noticeHidden_;
    rx::Driver<QString> title_;
    rx::Driver<QString> reason_;
};

} // namespace velora
