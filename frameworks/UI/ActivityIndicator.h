#pragma once

#include "kit/ProgressIndicator.h"

#include <QColor>

namespace velora {

// The kit's spinner in a colour of its choosing; hidden while stopped.
class ActivityIndicator : public kit::ProgressIndicator {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent = nullptr);

    QColor color() const;
    void setColor(const QColor& color);

    void start() { startAnimation(); }
    void stop() { stopAnimation(); }
};

} // namespace velora
