#include "SearchField.h"

#include "kit/Accessibility.h"
#include "kit/Color.h"
#include "kit/Image.h"
#include "kit/Localized.h"

#include <QAction>
#include <QLineEdit>

namespace velora::kit {

SearchField::SearchField(QWidget* parent) : TextField({}, parent)
{
    setSendsActionOnEachEdit(true);
    editor().setClearButtonEnabled(true);
    QAction* mark = editor().addAction(tinted(imageNamed(QStringLiteral("Search")), secondaryLabelColor()), QLineEdit::LeadingPosition);
    // The buttons the field shows say what they are.
    mark->setText(localized(QStringLiteral("Search")));
    // The clear button's action is the field's own child, in none of its lists of actions.
    if (auto* clear = editor().findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(localized(QStringLiteral("Clear")));
    setPlaceholderString(QStringLiteral("Search"));
    // A screen reader names the field; a screen may name it more closely.
    setAccessibilityLabel(*this, localized(QStringLiteral("Search")));
}

} // namespace velora::kit
