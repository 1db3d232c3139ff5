#pragma once

#include "Fotrel/ImageProcessor.h"
#include "rx/Disposable.h"

#include <QSize>

namespace velora {

class ComponentModel;
namespace kit {
class ImageView;
}

// What `view` shows until the picture arrives: nothing, or, when the same picture is loaded again
// at another size, the one it shows.
enum class WhileLoading { blank, keepShown };

// Loads the model's picture in aspect fill of `size` through the model's manager and shows it in
// `view` on the main thread. Disposing the result ends the load: nothing reaches the view
// afterwards. A model without a picture, or an empty size, loads nothing.
rx::Disposable showPicture(kit::ImageView& view, const ComponentModel& model, const QSize& size,
                           const ImageProcessorPtr& processor = nullptr,
                           WhileLoading whileLoading = WhileLoading::blank);

} // namespace velora
