#include "MenuIcon.h"

#include <QFile>

namespace velora {

MenuIcon::MenuIcon(QString bundle, int digits, QString name, int count)
    : bundle_(std::move(bundle)), digits_(digits), name_(std::move(name)), count_(count > 0 ? count : 1)
{
}

QString MenuIcon::frameName(int index) const
{
    // A negative index counts back from the last frame.
    const int frame = ((index % count_) + count_) % count_;
    return name_ + QLatin1Char('_') + QString::number(frame).rightJustified(digits_, QLatin1Char('0'));
}

QImage MenuIcon::operator[](int index) const
{
    const QString base = bundle_ + QLatin1Char('/') + frameName(index);
    for (const char* extension : {".png", ".svg"}) {
        const QString path = base + QLatin1String(extension);
        if (QFile::exists(path))
            return QImage(path);
    }
    return {};
}

} // namespace velora
