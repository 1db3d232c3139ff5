/*
 * Shows one text in two ways: while editable, a child line edit covers the whole widget and does
 * the work; as a label, that editor is hidden and paintEvent() draws the text. The editor holds
 * the string in both cases, and a styled value is kept beside it, read only while styled_ is set.
 * The setters for look and editability go through applyLook(), which pushes the state into the
 * editor. User edits come back through the editor's signals as textEdited and the control's
 * action.
 */
#include "TextField.h"

#include "kit/Accessibility.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextDocument>
#include <QResizeEvent>
#include <cmath>

namespace velora::kit {

namespace {
// Space left and right of a label's text; the size hints add it twice and textRect() takes it off
// again, so the two must agree.
constexpr int kInset = 2;
}

TextField::TextField(const QString& text, QWidget* parent) : QWidget(parent), Control(static_cast<QObject&>(*this)), editor_(new QLineEdit(this))
{
    setFocusProxy(editor_);
    installAccessibility();
    textColor_ = palette().color(QPalette::Text);
    backgroundColor_ = palette().color(QPalette::Base);
    editor_->setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& edited) {
        // Cleared before the signal goes out, so a listener that calls stringValue() gets the
        // typed text and not the old styled one.
        styled_ = false;
        emit textEdited(edited);
        if (sendsOnEachEdit_)
            sendAction();
    });
    connect(editor_, &QLineEdit::editingFinished, this, [this] {
        // Only a modified text sends, and the flag is cleared first: Return followed by loss of
        // focus sends once, and a field left untouched sends nothing.
        if (!sendsOnEachEdit_ && editor_->isModified()) {
            editor_->setModified(false);
            sendAction();
        }
    });
    applyLook();
}

// Defined here, where QTextDocument is a complete type, as the unique_ptr to it needs for
// deletion.
TextField::~TextField() = default;

TextField* TextField::label(const QString& text, QWidget* parent)
{
    auto* field = new TextField(text, parent);
    field->setEditable(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    return field;
}

QString TextField::stringValue() const
{
    return styled_ ? attributed_.string() : editor_->text();
}

void TextField::setStringValue(const QString& text)
{
    styled_ = false;
    editor_->setText(text);
    // Text set by code is not an edit, so the next end of editing sends no action for it.
    editor_->setModified(false);
    updateGeometry();
    update();
}

AttributedString TextField::attributedStringValue() const
{
    return styled_ ? attributed_ : AttributedString::plain(editor_->text());
}

void TextField::setAttributedStringValue(const AttributedString& text)
{
    attributed_ = text;
    styled_ = true;
    document_ = text.document();
    // The editor gets the bare characters too, so the field still has its text when it becomes
    // editable.
    editor_->setText(text.string());
    editor_->setModified(false);
    updateGeometry();
    update();
}

QString TextField::placeholderString() const
{
    return editor_->placeholderText();
}

void TextField::setPlaceholderString(const QString& text)
{
    editor_->setPlaceholderText(text);
}

void TextField::setTextColor(const QColor& color)
{
    textColor_ = color;
    applyLook();
}

void TextField::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    applyLook();
}

void TextField::setEditable(bool editable)
{
    editable_ = editable;
    applyLook();
}

void TextField::setBordered(bool bordered)
{
    bordered_ = bordered;
    applyLook();
}

void TextField::setDrawsBackground(bool draws)
{
    drawsBackground_ = draws;
    applyLook();
}

void TextField::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    update();
}

void TextField::setWraps(bool wraps)
{
    wraps_ = wraps;
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
}

void TextField::resizeEvent(QResizeEvent* event)
{
    editor_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void TextField::applyLook()
{
    // An editable field is the line edit; a label draws itself, so it can wrap and show styles.
    editor_->setVisible(editable_);
    editor_->setFrame(bordered_);
    QPalette colors = editor_->palette();
    colors.setColor(QPalette::Text, textColor_);
    colors.setColor(QPalette::Base, drawsBackground_ ? backgroundColor_ : QColor(Qt::transparent));
    editor_->setPalette(colors);
    editor_->setAutoFillBackground(drawsBackground_);
    setFocusPolicy(editable_ ? Qt::StrongFocus : Qt::NoFocus);
    updateGeometry();
    update();
}

void TextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        editor_->setFont(font());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QRectF TextField::textRect() const
{
    return QRectF(rect()).adjusted(kInset, 0, -kInset, 0);
}

QSize TextField::sizeHint() const
{
    if (editable_)
        return editor_->sizeHint();
    if (styled_) {
        // A width of -1 turns wrapping off, so this is the natural size of the text.
        const QSizeF size = layoutFor(-1).size();
        return QSize(int(std::ceil(size.width())) + 2 * kInset, int(std::ceil(size.height())));
    }
    // Rounded up: painting elides against the exact width, so a width rounded down cuts the text.
    const QFontMetricsF metrics(font());
    // An advance of 40.2 gives 41 + 4 = 45; painting takes the 4 off again and has 41 for the
    // text.
    return QSize(int(std::ceil(metrics.horizontalAdvance(editor_->text()))) + 2 * kInset, int(std::ceil(metrics.height())));
}

QSize TextField::minimumSizeHint() const
{
    if (editable_)
        return editor_->minimumSizeHint();
    // A label that does not wrap keeps its text whole; one that wraps keeps a line.
    return wraps_ ? QSize(0, fontMetrics().height()) : sizeHint();
}

int TextField::heightForWidth(int width) const
{
    // Kept at 1 or more: a width of 3 would give -1, which the document takes as no wrapping at
    // all.
    const int textWidth = std::max(1, width - 2 * kInset);
    if (styled_)
        return int(std::ceil(layoutFor(textWidth).size().height()));
    return fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, editor_->text()).height();
}

void TextField::paintEvent(QPaintEvent*)
{
    if (editable_)
        return;
    QPainter painter(this);
    if (drawsBackground_)
        painter.fillRect(rect(), backgroundColor_);
    if (bordered_) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QColor color = highlighted_ ? palette().color(QPalette::HighlightedText) : textColor_;
    // Set after the fill and the border, so only the text of a disabled label fades.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF area = textRect();
    if (styled_) {
        painter.translate(area.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, color);
        layoutFor(area.width()).documentLayout()->draw(&painter, context);
        return;
    }
    painter.setPen(color);
    painter.setFont(font());
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | (wraps_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    const QString text = wraps_ ? editor_->text() : fontMetrics().elidedText(editor_->text(), Qt::ElideRight, int(area.width()));
    painter.drawText(area, flags, text);
}

// One document serves both measuring and painting, so each call sets font and width anew, and its
// result must be used before the next call. It needs a styled value: document_ is null until the
// first one is set.
QTextDocument& TextField::layoutFor(double width) const
{
    document_->setDefaultFont(font());
    document_->setTextWidth(width);
    return *document_;
}

rx::ControlProperty<QString> TextField::textProperty()
{
    // Setting the text by code emits no textEdited, so a write through the property does not echo
    // back as a new value.
    return rx::controlProperty(
        this, &TextField::textEdited, [](TextField& field) { return field.stringValue(); },
        [](TextField& field, const QString& text) { field.setStringValue(text); });
}

} // namespace velora::kit
