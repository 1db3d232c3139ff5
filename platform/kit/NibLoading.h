#pragma once

#include "kit/Nib.h"

#include <QMetaObject>
#include <QWidget>
#include <type_traits>

namespace velora::kit {

// The class name without its namespaces: "velora::RollItem" gives "RollItem". Nibs and reuse
// identifiers are named after it.
QString unqualifiedClassName(const QMetaObject& type);

// The bundle that holds a class's nibs: the value of Q_CLASSINFO("Bundle", ...) declared by the
// class itself (not inherited), else the main bundle.
QString bundleOf(const QMetaObject& type);

// Builds the named nib and returns its first top-level object of `type` (or of a subclass), or
// null when there is no such nib or object. The other parentless top-level objects are deleted.
QObject* instantiateFirst(const QString& nibName, const QString& bundle, const QMetaObject& type,
                          QObject* owner = nullptr);

// A view of class T from the main bundle's nib named after T, or a fresh T of zero size when that
// nib is missing or holds no T; never null. The caller owns the view.
template <class T>
T* instantiateFromNib()
{
    static_assert(std::is_base_of_v<QWidget, T>, "nibs hold views");
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "the class name comes from Q_OBJECT");
    if (auto* view = static_cast<T*>(instantiateFirst(unqualifiedClassName(T::staticMetaObject), mainBundle(),
                                                      T::staticMetaObject)))
        return view;
    auto* view = new T();
    view->resize(0, 0);
    return view;
}

// Collection items and supplementary views are registered and made under this identifier.
template <class T>
QString reuseIdentifier()
{
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "the class name comes from Q_OBJECT");
    return unqualifiedClassName(T::staticMetaObject);
}

// The nib named reuseIdentifier<T>() in the bundle of T, or nothing when that bundle has none.
template <class T>
std::optional<Nib> nib()
{
    return NibRegistry::shared().nib(reuseIdentifier<T>(), bundleOf(T::staticMetaObject));
}

} // namespace velora::kit
