#pragma once

#include "kit/Workspace.h"

#include <QList>
#include <QUrl>

namespace velora::test {

// Keeps the links it is asked to open instead of starting a program.
class FakeUrlOpener final : public kit::UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace velora::test
