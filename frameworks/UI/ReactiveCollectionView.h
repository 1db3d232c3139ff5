#pragma once

#include "kit/CollectionView.h"
#include "kit/Event.h"
#include "rx/PublishSubject.h"

namespace velora {

// A collection view that reports every mouse press in it before selecting.
class ReactiveCollectionView : public kit::CollectionView {
    Q_OBJECT
public:
    explicit ReactiveCollectionView(QWidget* parent = nullptr);
    ~ReactiveCollectionView() override;

    rx::Observable<kit::Event> mouseDownEvent() const { return mouseDowns_.asObservable(); }

protected:
    void mouseDown(QMouseEvent& event) override;

private:
    rx::PublishSubject<kit::Event> mouseDowns_;
};

} // namespace velora
