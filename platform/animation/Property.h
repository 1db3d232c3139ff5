#pragma once

#include "animation/Value.h"

#include <QString>
#include <functional>

class QObject;

namespace velora::animation {

// The names of the properties the engine animates, with their kind and target.
namespace properties {
inline constexpr char viewFrame[] = "view.frame";   // rect: a QWidget's geometry in its parent
inline constexpr char viewAlpha[] = "view.alpha";   // number: a QWidget's alpha (kit::alphaValue)
inline constexpr char windowFrame[] = "window.frame"; // rect: a kit::Window's outer frame on screen
inline constexpr char layoutConstraintConstant[] = "layoutConstraint.constant"; // number: a kit::LayoutConstraint
inline constexpr char layerPosition[] = "layer.position";   // point: a kit::Layer's centre
inline constexpr char layerPositionX[] = "layer.positionX"; // number
inline constexpr char layerSize[] = "layer.size";           // size
inline constexpr char layerScale[] = "layer.scale";         // size: scale in x and y
inline constexpr char layerRotation[] = "layer.rotation";   // number: radians
inline constexpr char layerOpacity[] = "layer.opacity";     // number
inline constexpr char layerBackgroundColor[] = "layer.backgroundColor"; // colour
inline constexpr char shapeLayerStrokeStart[] = "shapeLayer.strokeStart"; // number: a kit::ShapeLayer
inline constexpr char shapeLayerStrokeEnd[] = "shapeLayer.strokeEnd";     // number
inline constexpr char shapeLayerStrokeColor[] = "shapeLayer.strokeColor"; // colour
inline constexpr char shapeLayerLineWidth[] = "shapeLayer.lineWidth";     // number
inline constexpr char clipViewBoundsOrigin[] = "clipView.boundsOrigin";   // point: a kit::ClipView's scroll origin
} // namespace properties

// A named property of some kind of object, read and written as a Value.
class Property {
public:
    // The property of that name; an unknown name is a programming error and fatal.
    static const Property& named(const QString& name);

    const QString& name() const { return name_; }
    ValueKind kind() const { return kind_; }
    // A spring or decay this close to its rest (in every component) counts as settled.
    double threshold() const { return threshold_; }

    // Fatal unless `target` has this property.
    void checkTarget(const QObject& target) const;
    // Fatal unless `value` is of this property's kind.
    void checkValue(const Value& value) const;
    // Fatal unless `velocity` is a number (for every component alike) or of this property's kind.
    void checkVelocity(const Value& velocity) const;

    Value read(QObject& target) const { return read_(target); }
    void write(QObject& target, const Value& value) const { write_(target, value); }

    using Accepts = std::function<bool(const QObject&)>;
    using Read = std::function<Value(QObject&)>;
    using Write = std::function<void(QObject&, const Value&)>;
    Property(QString name, ValueKind kind, double threshold, Accepts accepts, Read read, Write write);

private:
    QString name_;
    ValueKind kind_;
    double threshold_;
    Accepts accepts_;
    Read read_;
    Write write_;
};

} // namespace velora::animation
