#pragma once

#include <QPointer>
#include <QWidget>

namespace velora {

class QNNavigationControllerView;

// Told when the view moves; every method is optional.
class QNNavigationControllerViewDelegate {
public:
    virtual ~QNNavigationControllerViewDelegate() = default;
    // The view's first show inside a kit::Window, and every show after it.
    virtual void controllerViewDidMoveToWindow(QNNavigationControllerView&, QWidget*) {}
};

// The navigation controller's container: its children fill it as it resizes.
class QNNavigationControllerView final : public QWidget {
    Q_OBJECT
public:
    explicit QNNavigationControllerView(QWidget* parent = nullptr);
    // The views of the stack's controllers stay with their controllers.
    ~QNNavigationControllerView() override;

    QNNavigationControllerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QNNavigationControllerViewDelegate* delegate) { delegate_ = delegate; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QNNavigationControllerViewDelegate* delegate_ = nullptr;
};

} // namespace velora
