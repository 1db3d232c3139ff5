#pragma once

#include "kit/AttributedString.h"
#include "kit/Control.h"
#include "rx/qt/ControlProperty.h"

#include <QColor>
#include <QWidget>
#include <memory>

class QLineEdit;
class QTextDocument;

namespace velora::kit {

// A label or an editable field. Plain text is never read as rich text; styled text comes only
// through attributedStringValue. An editable field sends its action when editing ends (Return
// or focus leaving), a search field on every edit.
class TextField : public QWidget, public Control {
    Q_OBJECT
public:
    explicit TextField(const QString& text = {}, QWidget* parent = nullptr);
    ~TextField() override;
    // A non-editable, borderless label without background, as labels are made.
    static TextField* label(const QString& text, QWidget* parent = nullptr);

    QString stringValue() const;
    void setStringValue(const QString& text);
    // Plain text reads back as plain styled text.
    AttributedString attributedStringValue() const;
    void setAttributedStringValue(const AttributedString& text);
    QString placeholderString() const;
    void setPlaceholderString(const QString& text);

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Labels wrap at word boundaries when narrower than their text.
    bool wraps() const { return wraps_; }
    void setWraps(bool wraps);

    // The text as a control property: the current text at subscription, then each user edit.
    rx::ControlProperty<QString> textProperty();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_ && !editable_; }
    int heightForWidth(int width) const override;

signals:
    // The user changed the text (never a change by code).
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A search field sends on every edit.
    void setSendsActionOnEachEdit(bool each) { sendsOnEachEdit_ = each; }
    QLineEdit& editor() const { return *editor_; }

private:
    void applyLook();
    QRectF textRect() const;

    QTextDocument& layoutFor(double width) const;

    QLineEdit* editor_;
    AttributedString attributed_;
    bool styled_ = false;
    std::unique_ptr<QTextDocument> document_;   // of the styled text
    QColor textColor_;
    QColor backgroundColor_;
    bool editable_ = true;
    bool bordered_ = true;
    bool drawsBackground_ = true;
    bool highlighted_ = false;
    bool wraps_ = false;
    bool sendsOnEachEdit_ = false;
};

} // namespace velora::kit
