/*
 * Turns a model's image request into one for the given size, adds the processor if there is one,
 * and delivers the image on the main scheduler.
 */
#include "PictureLoading.h"

#include "ComponentModel.h"
#include "kit/ImageView.h"
#include "rx/Schedulers.h"

#include <QPixmap>
#include <QPointer>

namespace velora {

rx::Disposable showPicture(kit::ImageView& view, const ComponentModel& model, const QSize& size,
                           const ImageProcessorPtr& processor, WhileLoading whileLoading)
{
    if (whileLoading == WhileLoading::blank)
        view.setImage(QIcon());
    // Checked after the blanking, so a model without a picture can still clear the old one.
    if (!model.imageRequest() || size.isEmpty())
        return {};
    auto request = model.imageRequest()->with(Size::bounded(QSizeF(size), FillMode::aspectFill));
    if (processor)
        request = request.with(processor);
    // The QPointer covers a view deleted before the image arrives.
    return request.start()
        .observeOn(rx::Schedulers::main())
        .subscribe([target = QPointer<kit::ImageView>(&view)](const QImage& image) {
            if (target)
                target->setImage(QIcon(QPixmap::fromImage(image)));
        });
}

} // namespace velora
