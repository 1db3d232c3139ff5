#pragma once

class QWidget;

namespace velora::kit {

// Qt widgets have no alpha of their own: a window's alpha is its opacity, any other view's is
// an opacity effect, made on the first change away from 1. Values are kept within [0, 1].
double alphaValue(const QWidget& view);
void setAlphaValue(QWidget& view, double alpha);

} // namespace velora::kit
