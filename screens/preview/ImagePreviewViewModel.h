#pragma once

#include "rx/AnyObserver.h"
#include "rx/BehaviorRelay.h"
#include "rx/Observable.h"

#include <QString>

namespace velora {

// Stand-in: keeps the image and collection it shows; loading and the neighbours are missing.
class ImagePreviewViewModel {
public:
    enum class Mode { small, large };

    ImagePreviewViewModel(QString imgId, QString clnId, Mode mode)
        : imgId_(std::move(imgId)), clnId_(std::move(clnId)), mode_(mode)
    {
    }

    rx::AnyObserver<QString> imgId() const { return imgId_.asObserver(); }
    // The image now, then every new one.
    rx::Observable<QString> imgIdValue() const { return imgId_.asObservable(); }
    const QString& clnId() const { return clnId_; }
    Mode mode() const { return mode_; }

private:
    rx::BehaviorRelay<QString> imgId_;
    QString clnId_;
    Mode mode_;
};

} // namespace velora
