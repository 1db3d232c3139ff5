#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace velora {

// Stand-in: the plain page that screens not built yet show, a centred title in plain text.
QWidget* makeStandInView(const QString& title, QLabel** label = nullptr);

} // namespace velora
