/*
 * Offers a view controller whose life-cycle callbacks append to a list held by the test, so their
 * order can be compared as text.
 */
#pragma once

#include "kit/ViewController.h"

#include <QStringList>

namespace velora::test {

// Writes "<name>:<callback>" for each life-cycle callback it receives.
class RecordingController : public kit::ViewController {
    Q_OBJECT
public:
    // The log is kept by reference, so the list has to outlive the controller. Several controllers
    // can share one list, told apart by name.
    RecordingController(QString name, QStringList& log) : name_(std::move(name)), log_(log) {}

    // Counts loadView() calls, which leave no line in the log.
    int loads = 0;

protected:
    void loadView() override
    {
        ++loads;
        kit::ViewController::loadView();
    }
    void viewDidLoad() override { record("didLoad"); }
    void viewWillAppear() override
    {
        // The base runs first, so whatever it sets off sees the log without this callback's line.
        kit::ViewController::viewWillAppear();
        record("willAppear");
    }
    void viewDidAppear() override
    {
        kit::ViewController::viewDidAppear();
        record("didAppear");
    }
    void viewWillDisappear() override
    {
        kit::ViewController::viewWillDisappear();
        record("willDisappear");
    }
    void viewDidDisappear() override
    {
        kit::ViewController::viewDidDisappear();
        record("didDisappear");
    }

private:
    void record(const char* what) { log_ << name_ + ':' + QLatin1String(what); }

    QString name_;
    QStringList& log_;
};

} // namespace velora::test
