#pragma once

#include "Analytics/TrackerService.h"
#include "Service/ServiceInjectable.h"
#include "account/ProductInfoView.h"
#include "kit/WindowController.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace velora {

class FlatButton;
class QAAboutCreditsScrollView;
class TrackerServiceProtocol;

// The about window: version, the maker's and the product's sites, the scrolling credits, and
// the maker's other products below, shown by growing the window downwards.
class AboutWindowController : public kit::WindowController, public ServiceInjectable {
    Q_OBJECT
public:
    static const QString nibName;
    static constexpr int collapsedHeight = 360;
    static constexpr int expandedHeight = 515;
    static inline const QString animationKey = QStringLiteral("moreProductsAnimation");

    // From the interface "AboutWindowController", reporting to the container's tracker and
    // listing the products among the resources.
    AboutWindowController();
    AboutWindowController(std::shared_ptr<TrackerServiceProtocol> tracker, QList<AboutProduct> products);
    ~AboutWindowController() override;

    // Registers the interface under its name; idempotent.
    static void registerNib();

    const QList<AboutProduct>& products() const { return products_; }

    // Outlets.
    QPointer<QLabel> appVersionLabel;
    QPointer<FlatButton> toggleButton;
    QPointer<QAAboutCreditsScrollView> creditsView;
    QPointer<QWidget> productsView;

    // true: collapsed, false: expanded; the window springs to that height, its top edge fixed.
    rx::AnyObserver<bool> toggleOtherProducts();

    Q_INVOKABLE void visitCompanySite(QObject* sender = nullptr);
    Q_INVOKABLE void visitProductSite(QObject* sender = nullptr);
    Q_INVOKABLE void cancelOperation(QObject* sender = nullptr);

protected:
    void windowDidLoad() override;

private:
    void visit(const QString& link, TrackerService::AboutWindowAction action);
    std::shared_ptr<TrackerServiceProtocol> tracker() const;

    std::shared_ptr<TrackerServiceProtocol> tracker_;
    QList<AboutProduct> products_;
    std::optional<rx::AnyObserver<bool>> toggleOtherProducts_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
