#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace velora::kit {

// The system clipboard. A URL is written both as a URI list and as its text, so file managers
// and text fields each find what they take.
class Pasteboard {
public:
    static Pasteboard& general();

    void clearContents();
    // Texts (QString) and URLs (QUrl); false when nothing written was of those kinds.
    bool writeObjects(const QList<QVariant>& objects);

    QString string() const;
    QList<QUrl> urls() const;

private:
    Pasteboard() = default;
};

} // namespace velora::kit
