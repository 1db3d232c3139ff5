#pragma once

#include "kit/Window.h"

namespace velora::kit {

// An auxiliary window: a tool window that stays out of task lists and pagers.
class Panel : public Window {
    Q_OBJECT
public:
    explicit Panel(const QRect& contentRect = {}, StyleMask style = StyleMask(Titled | Closable | Resizable),
                   QScreen* screen = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace velora::kit
