#pragma once

#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

namespace velora {

namespace kit {
class ClickGestureRecognizer;
class TextField;
} // namespace kit

// Makes the title of an Explore section header a link to the whole section: over the text the
// pointer becomes a hand, and a click on the text is reported. The blank rest of the title's
// line stays inert.
class ExploreSectionTitleLink : public QObject {
    Q_OBJECT
public:
    // Becomes a child of `title`.
    explicit ExploreSectionTitleLink(kit::TextField& title);

    // Each click on the title's text.
    rx::Observable<rx::Unit> clicks() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool overText(const QPointF& point) const;

    QPointer<kit::TextField> title_;
    kit::ClickGestureRecognizer* recognizer_;
};

} // namespace velora
