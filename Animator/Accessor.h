#pragma once

#include "Animator/Animator.h"
#include "animation/Property.h"
#include "kit/Layer.h"
#include "kit/LayoutConstraint.h"
#include "kit/ShapeLayer.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <concepts>
#include <map>
#include <variant>

namespace velora {

namespace accessor_detail {

template<class T>
concept View = std::derived_from<T, QWidget>;
template<class T>
concept Layer = std::derived_from<T, kit::Layer>;
template<class T>
concept ViewOrLayer = View<T> || Layer<T>;
template<class T>
concept ShapeLayer = std::derived_from<T, kit::ShapeLayer>;
template<class T>
concept Constraint = std::derived_from<T, kit::LayoutConstraint>;

// The layer that a view's accessor animates; a view that is not layer-backed is fatal.
kit::Layer& layerOf(QWidget& view);
// Hands the animation to the animator of `base`, which may differ from the object animated.
void animate(QObject& base, const char* property, const animation::Value& value, QObject& animated);
// Fading to 0 hides the view once the fade has finished; any other alpha shows it first.
void animateViewAlpha(QWidget& view, double alpha);
// The control is enabled or disabled at once; its layer fades to 1 or 0.5.
void animateEnabled(QWidget& control, bool enabled);

} // namespace accessor_detail

// Typed properties of `base` whose assignment animates the real property through the
// animator of `base` (pop_animator), whatever object the animation runs on. Reading gives the
// value last written through this accessor, or the property's default; it never looks at the
// real property. Which properties there are depends on the class of `base`: views and layers
// share the geometry, alpha and background members (a view's run on its layer, which it must
// have), shape layers add the stroke, views the enabled state, layout constraints the constant.
template<class Base>
class Accessor {
public:
    explicit Accessor(Base& base) : base_(&base) {}

    Base& base() const { return *base_; }

    QSizeF size() const requires accessor_detail::ViewOrLayer<Base> { return read(Key::size, QSizeF(0, 0)); }
    void setSize(const QSizeF& size) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::size, size);
        animateLayer(animation::properties::layerSize, size);
    }
    // Scale in x and y.
    QSizeF scale() const requires accessor_detail::ViewOrLayer<Base> { return read(Key::scale, QSizeF(0, 0)); }
    void setScale(const QSizeF& scale) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::scale, scale);
        animateLayer(animation::properties::layerScale, scale);
    }
    QPointF position() const requires accessor_detail::ViewOrLayer<Base> { return read(Key::position, QPointF()); }
    void setPosition(const QPointF& position) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::position, position);
        animateLayer(animation::properties::layerPosition, position);
    }
    // Radians.
    double rotationAngle() const requires accessor_detail::ViewOrLayer<Base> { return read(Key::rotationAngle, 0.0); }
    void setRotationAngle(double radians) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::rotationAngle, radians);
        animateLayer(animation::properties::layerRotation, radians);
    }
    // A view's alpha, a layer's opacity.
    double alphaValue() const requires accessor_detail::ViewOrLayer<Base> { return read(Key::alphaValue, 0.0); }
    void setAlphaValue(double alpha) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::alphaValue, alpha);
        if constexpr (accessor_detail::View<Base>)
            accessor_detail::animateViewAlpha(*base_, alpha);
        else
            accessor_detail::animate(*base_, animation::properties::layerOpacity, alpha, *base_);
    }
    QColor backgroundColor() const requires accessor_detail::ViewOrLayer<Base>
    {
        return read(Key::backgroundColor, QColor(Qt::transparent));
    }
    void setBackgroundColor(const QColor& color) requires accessor_detail::ViewOrLayer<Base>
    {
        write(Key::backgroundColor, color);
        animateLayer(animation::properties::layerBackgroundColor, color);
    }

    double strokeStart() const requires accessor_detail::ShapeLayer<Base> { return read(Key::strokeStart, 0.0); }
    void setStrokeStart(double fraction) requires accessor_detail::ShapeLayer<Base>
    {
        write(Key::strokeStart, fraction);
        accessor_detail::animate(*base_, animation::properties::shapeLayerStrokeStart, fraction, *base_);
    }
    double strokeEnd() const requires accessor_detail::ShapeLayer<Base> { return read(Key::strokeEnd, 0.0); }
    void setStrokeEnd(double fraction) requires accessor_detail::ShapeLayer<Base>
    {
        write(Key::strokeEnd, fraction);
        accessor_detail::animate(*base_, animation::properties::shapeLayerStrokeEnd, fraction, *base_);
    }
    QColor strokeColor() const requires accessor_detail::ShapeLayer<Base>
    {
        return read(Key::strokeColor, QColor(Qt::transparent));
    }
    void setStrokeColor(const QColor& color) requires accessor_detail::ShapeLayer<Base>
    {
        write(Key::strokeColor, color);
        accessor_detail::animate(*base_, animation::properties::shapeLayerStrokeColor, color, *base_);
    }
    double lineWidth() const requires accessor_detail::ShapeLayer<Base> { return read(Key::lineWidth, 0.0); }
    void setLineWidth(double width) requires accessor_detail::ShapeLayer<Base>
    {
        write(Key::lineWidth, width);
        accessor_detail::animate(*base_, animation::properties::shapeLayerLineWidth, width, *base_);
    }

    bool isEnabled() const requires accessor_detail::View<Base> { return read(Key::isEnabled, true); }
    void setEnabled(bool enabled) requires accessor_detail::View<Base>
    {
        write(Key::isEnabled, enabled);
        accessor_detail::animateEnabled(*base_, enabled);
    }

    // The constraint's constant.
    double constraint() const requires accessor_detail::Constraint<Base> { return read(Key::constraint, 0.0); }
    void setConstraint(double constant) requires accessor_detail::Constraint<Base>
    {
        write(Key::constraint, constant);
        accessor_detail::animate(*base_, animation::properties::layoutConstraintConstant, constant, *base_);
    }

private:
    enum class Key {
        size, scale, position, rotationAngle, alphaValue, backgroundColor,
        strokeStart, strokeEnd, strokeColor, lineWidth, isEnabled, constraint,
    };
    using Stored = std::variant<bool, double, QPointF, QSizeF, QColor>;

    template<class T>
    T read(Key key, T fallback) const
    {
        const auto found = values_.find(key);
        return found == values_.end() ? fallback : std::get<T>(found->second);
    }
    void write(Key key, Stored value) { values_.insert_or_assign(key, std::move(value)); }

    // A view's member runs on its layer, a layer's on the layer itself.
    void animateLayer(const char* property, const animation::Value& value)
    {
        if constexpr (accessor_detail::View<Base>)
            accessor_detail::animate(*base_, property, value, accessor_detail::layerOf(*base_));
        else
            accessor_detail::animate(*base_, property, value, *base_);
    }

    Base* base_;
    std::map<Key, Stored> values_;
};

// A new accessor around `object` on every call.
template<class T>
Accessor<T> accessor(T& object)
{
    return Accessor<T>(object);
}

} // namespace velora
