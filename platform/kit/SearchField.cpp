#include "SearchField.h"

#include "kit/Color.h"
#include "kit/Image.h"

#include <QLineEdit>

namespace velora::kit {

SearchField::SearchField(QWidget* parent) : TextField({}, parent)
{
    setSendsActionOnEachEdit(true);
    editor().setClearButtonEnabled(true);
    editor().addAction(tinted(imageNamed(QStringLiteral("Search")), secondaryLabelColor()), QLineEdit::LeadingPosition);
    setPlaceholderString(QStringLiteral("Search"));
}

} // namespace velora::kit
