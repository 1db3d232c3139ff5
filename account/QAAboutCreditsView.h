#pragma once

#include "kit/AttributedString.h"

#include <QWidget>
#include <optional>

namespace velora {

// The credits drawn twice, one copy under the other, so that scrolling past the first continues
// into the second.
class QAAboutCreditsView : public QWidget {
    Q_OBJECT
public:
    explicit QAAboutCreditsView(QWidget* parent = nullptr);
    ~QAAboutCreditsView() override;

    // A resource name with exactly one dot, such as "Credits.rtfd"; a new name drops the text.
    const QString& filename() const { return filename_; }
    void setFilename(const QString& filename);

    // Loaded on first access and kept; none (tried again next time) when the name or the
    // resource is unusable.
    const std::optional<kit::AttributedString>& attributedString();

    // The height of one copy at `width`; 0 without credits.
    double copyHeight(double width);
    // Measured at the enclosing scroll view's width: that width and two copies high.
    QSize intrinsicContentSize();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString filename_;
    std::optional<kit::AttributedString> attributedString_;
};

} // namespace velora
