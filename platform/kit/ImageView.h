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
    // For a view that draws nothing but its image: while an image without transparent pixels
    // fills it, the views under it count as hidden, so what they draw there reaches no screen.
    void setOpaqueWhenFilled(bool opaque);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize naturalSize() const;
    void updateOpacity();

    QIcon image_;
    Scaling scaling_ = Scaling::ProportionallyDown;
    bool opaqueWhenFilled_ = false;
};

} // namespace velora::kit
