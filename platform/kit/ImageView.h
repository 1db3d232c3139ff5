#pragma once

#include <QIcon>
#include <QWidget>

namespace velora::kit {

// Shows an image, centred, scaled as the mode says. The image is drawn at the screen's pixel
// ratio, so an image with a double-size variant stays sharp.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class Scaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };

    explicit ImageView(QWidget* parent = nullptr);

    QIcon image() const { return image_; }
    void setImage(const QIcon& image);
    Scaling imageScaling() const { return scaling_; }
    void setImageScaling(Scaling scaling);
    // The size the image takes in the view for the mode, in view units.
    QSize drawnSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize naturalSize() const;

    QIcon image_;
    Scaling scaling_ = Scaling::ProportionallyDown;
};

} // namespace velora::kit
