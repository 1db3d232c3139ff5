/*
 * Declares a widget that exposes its two labels and an observer; text sent to that observer
 * replaces the lower line.
 */
#pragma once

#include "rx/AnyObserver.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace velora {

namespace kit {
class TextField;
}

// The search header: a fixed caption over the query.
class SearchCollectionViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit SearchCollectionViewHeader(QWidget* parent = nullptr);

    kit::TextField* invariableTitleLabel() const;
    kit::TextField* modifiableTitleLabel() const;
    rx::AnyObserver<QString> searchResult();

private:
    // Guarded pointers: they turn null once Qt destroys the labels, so readers must check.
    QPointer<kit::TextField> invariableTitleLabel_;
    QPointer<kit::TextField> modifiableTitleLabel_;
};

} // namespace velora
