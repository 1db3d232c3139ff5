/*
 * Turns a failed request's exception into a short phrase for people, rethrowing it to tell the
 * kinds of failure apart.
 */
#include "FailureWords.h"

#include "Model/DecodingError.h"
#include "RxVeloraProviderError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

namespace {

// The text of the body's "error", none when it holds no such text.
QString serviceWords(const QByteArray& body)
{
    // A body that is not JSON gives a null document, and an "error" that is not text gives an
    // empty string, so both count as no words.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object().value(QStringLiteral("error")).toString().trimmed() : QString();
}

} // namespace

QString failureWords(const std::exception_ptr& error)
{
    // `error` must not be null, because rethrowing a null exception_ptr is undefined behaviour.
    try {
        std::rethrow_exception(error);
    } catch (const RxVeloraProviderError& failed) {
        switch (failed.kind()) {
        case RxVeloraProviderError::Kind::transport:
            return QStringLiteral("no connection to the catalogue service could be made");
        case RxVeloraProviderError::Kind::timeout:
            return QStringLiteral("the catalogue service did not answer in time");
        case RxVeloraProviderError::Kind::status:
            break;
        }
        // Only the status kind gets here; status 503 with an empty body gives "the catalogue
        // service answered 503".
        const QString words = serviceWords(failed.body());
        return words.isEmpty() ? QStringLiteral("the catalogue service answered %1").arg(failed.statusCode()) : words;
    } catch (const DecodingError&) {
        return QStringLiteral("the catalogue service's answer could not be read");
    } catch (...) {
        return QStringLiteral("the request failed");
    }
}

} // namespace velora
