#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class QTextDocument;

namespace velora::kit {

// Styled text. Plain text stays plain; styled text comes from HTML whose images and style
// sheets load from Qt resources only, relative names resolving against `base`.
class AttributedString {
public:
    AttributedString() = default;
    static AttributedString plain(const QString& text);
    static AttributedString html(const QString& html, const QUrl& base = {});

    const QString& string() const { return string_; }
    bool isEmpty() const { return string_.isEmpty(); }
    bool isStyled() const { return styled_; }
    // A fresh document to lay out and draw, keeping the resource rule.
    std::unique_ptr<QTextDocument> document() const;

private:
    QString string_;
    QString html_;
    QUrl base_;
    bool styled_ = false;
};

} // namespace velora::kit
