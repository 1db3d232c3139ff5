/*
 * Derives a class's nib name and bundle from its meta-object, and picks one object of a class out
 * of a freshly built nib.
 */
#include "NibLoading.h"

#include <QMetaClassInfo>

namespace velora::kit {

QString unqualifiedClassName(const QMetaObject& type)
{
    const QString name = QString::fromLatin1(type.className());
    const qsizetype separator = name.lastIndexOf(QLatin1String("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

QString bundleOf(const QMetaObject& type)
{
    const int index = type.indexOfClassInfo("Bundle");
    // The search covers base classes too: an index below the offset is inherited, and a missing
    // key gives -1, so both end in the main bundle.
    if (index < type.classInfoOffset())
        return mainBundle();
    return QString::fromUtf8(type.classInfo(index).value());
}

QObject* instantiateFirst(const QString& nibName, const QString& bundle, const QMetaObject& type, QObject* owner)
{
    const auto nib = NibRegistry::shared().nib(nibName, bundle);
    if (!nib)
        return nullptr;
    QObject* found = nullptr;
    for (QObject* object : nib->instantiate(owner)) {
        if (!found && type.cast(object))
            found = object;
        else if (!object->parent())
            delete object;
    }
    return found;
}

} // namespace velora::kit
