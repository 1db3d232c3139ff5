/*
 * Loads a rich text resource on demand and paints it twice, the second copy directly below the
 * first. Measuring and painting both lay the text out through laidOut, so equal widths give equal
 * copy heights. The reported size is two copies high; the scroll view applies it, and the clip
 * view wraps by half of it.
 */
#include "QAAboutCreditsView.h"

#include "kit/Accessibility.h"
#include "kit/RichText.h"
#include "kit/ScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>

namespace velora {

namespace {

std::unique_ptr<QTextDocument> laidOut(const kit::AttributedString& text, double width)
{
    auto document = text.document();
    // A margin would count towards the height of each copy and show as a gap where the two meet.
    document->setDocumentMargin(0);
    document->setTextWidth(width);
    return document;
}

} // namespace

QAAboutCreditsView::QAAboutCreditsView(QWidget* parent) : QWidget(parent)
{
    // Drawn, not shown by a label: a screen reader reads the credits as the text they are.
    kit::setAccessibilityRole(*this, QAccessible::StaticText);
}

QAAboutCreditsView::~QAAboutCreditsView() = default;

void QAAboutCreditsView::setFilename(const QString& filename)
{
    filename_ = filename;
    attributedString_.reset();
    updateGeometry();
    update();
}

const std::optional<kit::AttributedString>& QAAboutCreditsView::attributedString()
{
    if (!attributedString_) {
        // Two parts mean exactly one dot: "Credits" splits into one part and "a.b.rtf" into three,
        // so neither is loaded.
        if (filename_.split(QLatin1Char('.')).size() == 2)
            attributedString_ = kit::richTextResource(filename_);
        setAccessibleName(attributedString_ ? attributedString_->string().trimmed() : QString());
        updateGeometry();
    }
    return attributedString_;
}

double QAAboutCreditsView::copyHeight(double width)
{
    const auto& text = attributedString();
    if (!text || width <= 0)
        return 0;
    return laidOut(*text, width)->size().height();
}

QSize QAAboutCreditsView::intrinsicContentSize()
{
    const kit::ScrollView* scroll = nullptr;
    // The scroll view need not be the direct parent, so the walk climbs to the nearest one;
    // without one, the widget's own width is used.
    for (QWidget* up = parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<const kit::ScrollView*>(up);
    const double width = scroll ? scroll->width() : this->width();
    const double height = copyHeight(width);
    if (height <= 0)
        return {0, 0};
    // Rounded up after doubling, so that the second copy keeps its last fraction of a pixel: a
    // copy of 250.3 gives 501.
    return {int(width), int(std::ceil(2 * height))};
}

QSize QAAboutCreditsView::sizeHint() const
{
    // Measuring may load and cache the text, so it cannot be const, while Qt's size hint must be.
    return const_cast<QAAboutCreditsView*>(this)->intrinsicContentSize();
}

void QAAboutCreditsView::paintEvent(QPaintEvent* event)
{
    const auto& text = attributedString();
    if (!text)
        return;
    const auto document = laidOut(*text, width());
    const double height = document->size().height();
    if (height <= 0)
        return;
    QPainter painter(this);
    for (int copy = 0; copy < 2; ++copy) {
        const QRectF area(0, copy * height, width(), height);
        if (!area.intersects(event->rect()))
            continue;
        painter.save();
        painter.translate(area.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        // The painter has been moved to the copy's corner, so the clip must move the other way:
        // with copies 300 high, an exposed top of 350 becomes 50 in the second.
        context.clip = event->rect().translated(-area.topLeft().toPoint());
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

} // namespace velora
