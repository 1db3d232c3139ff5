#pragma once

#include <QString>

namespace velora {

namespace kit {
class TextField;
}

// Loads the rich-text resource named "<Name>.rtfd" into `label`. A name that is not two parts
// around one dot, or names no text, leaves the label as it was.
void loadIntroText(kit::TextField& label, const QString& resourceFileName);

} // namespace velora
