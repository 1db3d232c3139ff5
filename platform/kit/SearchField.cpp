#include "SearchField.h"

#include <QLineEdit>
#include <QStyle>

namespace velora::kit {

SearchField::SearchField(QWidget* parent) : TextField({}, parent)
{
    setSendsActionOnEachEdit(true);
    editor().setClearButtonEnabled(true);
    editor().addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    setPlaceholderString(QStringLiteral("Search"));
}

} // namespace velora::kit
