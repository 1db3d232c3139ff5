/*
 * Watches the stored token and has the storage run clearLikes() when there is none. start()
 * creates the write job and feeds it from the token stream; stop() replaces the dispose bag, which
 * ends that subscription, after which start() may run again. A repeated start() or stop() does
 * nothing.
 */
#include "LogoutWorker.h"

#include "Model/Image.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Rivulo/Replace.h"
#include "data/Storage/StorageServiceProtocol.h"

namespace velora {

LogoutWorker::LogoutWorker(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<Preferences> setting)
    : storage_(std::move(storage)), setting_(std::move(setting))
{
}

void LogoutWorker::start()
{
    if (isStarted_)
        return;
    // The error stream is dropped here: a failed clean-up rolls back whole and waits for the
    // next sign-out.
    const rx::AnyObserver<rx::Unit> trigger =
        storage_->perform<rx::Unit>([weak = weak_from_this()](const rx::Unit&) {
            if (const auto self = weak.lock())
                self->clearLikes();
        }).second;
    // The token is reduced to present or absent and compared again, so replacing one token
    // directly with another triggers nothing, while going from a token to none does.
    const auto signedOut = setting_->reactive()
                               ->token()
                               .asObservable()
                               .distinctUntilChanged()
                               .map([](const std::optional<QString>& token) { return token.has_value(); })
                               .distinctUntilChanged()
                               .filter([](bool signedIn) { return !signedIn; });
    disposeBag_.insert(replace(signedOut, [] { return rx::Unit{}; }).subscribe(trigger));
    isStarted_ = true;
}

void LogoutWorker::stop()
{
    if (!isStarted_)
        return;
    disposeBag_ = rx::DisposeBag();
    isStarted_ = false;
}

void LogoutWorker::clearLikes() const
{
    for (const Image& image : storage_->select<Image>())
        storage_->create(image.like(std::nullopt), true);
}

} // namespace velora
