/*
 * Maps property names to accessors, so that animations can read and write views, windows,
 * constraints and layers through one interface. Property::named finds an entry in a table built on
 * first use. An entry joins a kind and a settling threshold with three functions, which accept,
 * read and write a target. checkTarget and checkValue have to pass before a read or write.
 */
#include "animation/Property.h"

#include "foundation/Fatal.h"
#include "kit/Layer.h"
#include "kit/LayoutConstraint.h"
#include "kit/ShapeLayer.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"

#include <QHash>
#include <QWidget>
#include <algorithm>

namespace velora::animation {

namespace {

// Geometry in pixels and points settles within half of one; fractions within what the eye
// or an 8-bit channel can tell apart.
constexpr double kPixel = 0.5;
// About 0.0039: an opacity spring heading for 1 counts as settled once its bound keeps it above
// about 0.9961.
constexpr double kChannel = 1.0 / 255;
constexpr double kFraction = 0.001;

// Derives the kind from a default-constructed T, so an entry's kind cannot disagree with the type
// its accessors use.
template<class T>
ValueKind kindFor()
{
    return kindOf(Value(T()));
}

// Wraps a typed getter and setter into the untyped functions a Property stores. Naming Target and
// T at the call lets captureless lambdas convert to the two function pointers, which template
// deduction would refuse. The casts in read and write are dereferenced untested: they rely on
// checkTarget having accepted the target, and std::get on checkValue having matched the kind.
template<class Target, class T>
Property property(const char* name, double threshold, T (*get)(Target&), void (*set)(Target&, const T&))
{
    return Property(
        QString::fromLatin1(name), kindFor<T>(), threshold,
        [](const QObject& target) { return qobject_cast<const Target*>(&target) != nullptr; },
        [get](QObject& target) { return Value(get(*qobject_cast<Target*>(&target))); },
        [set](QObject& target, const Value& value) { set(*qobject_cast<Target*>(&target), std::get<T>(value)); });
}

// An overshooting spring or timing curve can carry a shrinking size below zero. A width of -3
// becomes 0, while the top left corner stays where the animation put it.
QRectF nonNegative(const QRectF& rect)
{
    return {rect.topLeft(), QSizeF(std::max(rect.width(), 0.0), std::max(rect.height(), 0.0))};
}

QHash<QString, Property> makeRegistry()
{
    using kit::Layer;
    using kit::ShapeLayer;
    // Frames are rounded to whole pixels on writing, so a read in mid-animation returns whole
    // pixels too. layer.positionX writes the layer's current y back with the new x, which leaves
    // vertical movement made elsewhere alone.
    const Property all[] = {
        property<QWidget, QRectF>(
            properties::viewFrame, kPixel, [](QWidget& view) { return QRectF(view.geometry()); },
            [](QWidget& view, const QRectF& frame) { view.setGeometry(nonNegative(frame).toRect()); }),
        property<QWidget, double>(
            properties::viewAlpha, kChannel, [](QWidget& view) { return kit::alphaValue(view); },
            [](QWidget& view, const double& alpha) { kit::setAlphaValue(view, alpha); }),
        property<kit::Window, QRectF>(
            properties::windowFrame, kPixel, [](kit::Window& window) { return QRectF(window.frame()); },
            [](kit::Window& window, const QRectF& frame) { window.setFrame(nonNegative(frame).toRect()); }),
        property<kit::LayoutConstraint, double>(
            properties::layoutConstraintConstant, kPixel,
            [](kit::LayoutConstraint& constraint) { return constraint.constant(); },
            [](kit::LayoutConstraint& constraint, const double& constant) { constraint.setConstant(constant); }),
        property<Layer, QPointF>(
            properties::layerPosition, kPixel, [](Layer& layer) { return layer.position(); },
            [](Layer& layer, const QPointF& position) { layer.setPosition(position); }),
        property<Layer, double>(
            properties::layerPositionX, kPixel, [](Layer& layer) { return layer.position().x(); },
            [](Layer& layer, const double& x) { layer.setPosition({x, layer.position().y()}); }),
        property<Layer, QSizeF>(
            properties::layerSize, kPixel, [](Layer& layer) { return layer.size(); },
            [](Layer& layer, const QSizeF& size) { layer.setSize(size); }),
        property<Layer, QSizeF>(
            properties::layerScale, kFraction, [](Layer& layer) { return layer.scale(); },
            [](Layer& layer, const QSizeF& scale) { layer.setScale(scale); }),
        property<Layer, double>(
            properties::layerRotation, kFraction, [](Layer& layer) { return layer.rotation(); },
            [](Layer& layer, const double& radians) { layer.setRotation(radians); }),
        property<Layer, double>(
            properties::layerOpacity, kChannel, [](Layer& layer) { return layer.opacity(); },
            [](Layer& layer, const double& opacity) { layer.setOpacity(opacity); }),
        property<Layer, QColor>(
            properties::layerBackgroundColor, kChannel, [](Layer& layer) { return layer.backgroundColor(); },
            [](Layer& layer, const QColor& color) { layer.setBackgroundColor(color); }),
        property<ShapeLayer, double>(
            properties::shapeLayerStrokeStart, kFraction, [](ShapeLayer& layer) { return layer.strokeStart(); },
            [](ShapeLayer& layer, const double& fraction) { layer.setStrokeStart(fraction); }),
        property<ShapeLayer, double>(
            properties::shapeLayerStrokeEnd, kFraction, [](ShapeLayer& layer) { return layer.strokeEnd(); },
            [](ShapeLayer& layer, const double& fraction) { layer.setStrokeEnd(fraction); }),
        property<ShapeLayer, QColor>(
            properties::shapeLayerStrokeColor, kChannel, [](ShapeLayer& layer) { return layer.strokeColor(); },
            [](ShapeLayer& layer, const QColor& color) { layer.setStrokeColor(color); }),
        property<ShapeLayer, double>(
            properties::shapeLayerLineWidth, kPixel, [](ShapeLayer& layer) { return layer.lineWidth(); },
            [](ShapeLayer& layer, const double& width) { layer.setLineWidth(width); }),
        // The clip lives in a library above this one, so it is reached through its meta-object.
        Property(QString::fromLatin1(properties::clipViewBoundsOrigin), ValueKind::Point, kPixel,
                 [](const QObject& target) { return target.inherits("velora::kit::ClipView"); },
                 [](QObject& target) { return Value(target.property("boundsOrigin").toPointF()); },
                 [](QObject& target, const Value& value) { target.setProperty("boundsOrigin", std::get<QPointF>(value)); }),
    };
    QHash<QString, Property> registry;
    // Keyed by the entry's own name; of two entries with one name, just the later would remain.
    for (const auto& entry : all)
        registry.insert(entry.name(), entry);
    return registry;
}

} // namespace

Property::Property(QString name, ValueKind kind, double threshold, Accepts accepts, Read read, Write write)
    : name_(std::move(name)), kind_(kind), threshold_(threshold), accepts_(std::move(accepts)),
      read_(std::move(read)), write_(std::move(write))
{
}

const Property& Property::named(const QString& name)
{
    // Built once, on the first call, and not changed afterwards, so the references handed out stay
    // valid while the program runs.
    static const QHash<QString, Property> registry = makeRegistry();
    const auto found = registry.constFind(name);
    if (found == registry.constEnd())
        fatal(QStringLiteral("Unknown animatable property \"%1\"").arg(name));
    return *found;
}

void Property::checkTarget(const QObject& target) const
{
    // The tests in the table, qobject_cast and inherits, let subclasses of the target type
    // through.
    if (!accepts_(target))
        fatal(QStringLiteral("%1 cannot animate \"%2\"")
                  .arg(QString::fromLatin1(target.metaObject()->className()), name_));
}

void Property::checkValue(const Value& value) const
{
    // Kinds must be equal and nothing is converted: a size is refused for a point, though both
    // hold two numbers.
    if (kindOf(value) != kind_)
        fatal(QStringLiteral("\"%1\" takes a %2, not a %3")
                  .arg(name_, QString::fromLatin1(nameOf(kind_)), QString::fromLatin1(nameOf(kindOf(value)))));
}

void Property::checkVelocity(const Value& velocity) const
{
    // A lone number passes for every kind: 200 is accepted as the velocity of a rect. Anything
    // else must match, so a point for a rect is fatal in checkValue.
    if (kindOf(velocity) != ValueKind::Number)
        checkValue(velocity);
}

} // namespace velora::animation
