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
    for (QAction* action : editor().actions()) {
        if (action == mark || action->objectName() != QLatin1String("_q_qlineeditclearaction"))
            continue;
        action->setText(localized(QStringLiteral("Clear")));
        // The button showing the action takes no text from it: a reader would hear nothing.
        for (QObject* shown : action->associatedObjects())
            if (shown->isWidgetType() && shown != &editor())
                static_cast<QWidget*>(shown)->setAccessibleName(action->text());
    }
    setPlaceholderString(QStringLiteral("Search"));
    // A screen reader names the field; a screen may name it more closely.
    setAccessibilityLabel(*this, localized(QStringLiteral("Search")));
}

} // namespace velora::kit
