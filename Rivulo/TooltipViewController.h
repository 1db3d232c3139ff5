#pragma once

#include "kit/ViewController.h"

#include <QPointer>
#include <QString>

class QLabel;

namespace velora {

// One line of information text, laid out by the library's own nib "TooltipViewController".
// The nib must be registered (startRivulo()) before the first controller is made; making one
// without it stops the program.
class TooltipViewController : public kit::ViewController {
public:
    TooltipViewController();

    // Plain text. Before the view is loaded a write is ignored and a read gives "".
    QString infoString() const;
    void setInfoString(const QString& text);

private:
    friend void registerTooltipNib();
    QPointer<QLabel> infoTextField_;
};

// Registers the nib in the library's bundle; part of startRivulo().
void registerTooltipNib();

} // namespace velora
