#pragma once

#include <QEvent>
#include <QObject>

#include <initializer_list>

namespace velora::test {

// Counts the events of one type that reach the watched objects.
struct EventCount : QObject {
    EventCount(QEvent::Type type, std::initializer_list<QObject*> watched) : type(type)
    {
        for (QObject* each : watched)
            each->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

} // namespace velora::test
