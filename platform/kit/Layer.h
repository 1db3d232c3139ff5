#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

class QWidget;

namespace velora::kit {

// What a view draws with besides its frame, where the platform would have a layer. A layer of
// its own keeps its values; a view's backing layer reads and writes position, size, opacity and
// background through the view, and keeps only the transform, which a view that draws itself
// applies (Qt widgets draw untransformed).
class Layer : public QObject {
    Q_OBJECT
public:
    explicit Layer(QObject* parent = nullptr);

    // The layer backing `view`, none while the view is not layer-backed.
    static Layer* of(const QWidget& view);
    // Makes `view` layer-backed; the layer lives as long as the view.
    static Layer& backing(QWidget& view);

    // The view this layer backs, none for a layer of its own.
    QWidget* view() const { return view_; }

    // The centre of the frame, in the coordinates of the parent (y grows downwards).
    QPointF position() const;
    void setPosition(const QPointF& position);
    // Resizing keeps the centre where it is.
    QSizeF size() const;
    void setSize(const QSizeF& size);
    QSizeF scale() const { return scale_; }
    void setScale(const QSizeF& scale);
    double rotation() const { return rotation_; }
    void setRotation(double radians);
    // Scale, then rotation, about the centre, in the layer's own coordinates.
    QTransform transform() const;
    double opacity() const;
    void setOpacity(double opacity);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    // A backing layer hides its view.
    bool isHidden() const;
    void setHidden(bool hidden);

signals:
    void changed();

private:
    explicit Layer(QWidget& view);
    void update();

    QWidget* view_ = nullptr; // the parent, so never dangling
    QPointF position_;
    QSizeF size_;
    QSizeF scale_{1, 1};
    double rotation_ = 0;
    double opacity_ = 1;
    QColor backgroundColor_ = Qt::transparent;
    bool hidden_ = false;
};

} // namespace velora::kit
