#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace velora {

// A plain view that fills its bounds with a colour, rounded by the corner radius. Without a
// colour it draws nothing.
class ColoredView : public QWidget {
    Q_OBJECT
public:
    explicit ColoredView(QWidget* parent = nullptr);
    explicit ColoredView(const QRect& frame, QWidget* parent = nullptr);

    const std::optional<QColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<QColor>& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> backgroundColor_;
    double cornerRadius_ = 0;
};

} // namespace velora
