#pragma once

#include "kit/CollectionViewElement.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace velora {

namespace kit {
class TextField;
}

// The header of the section that explains an empty Roll. Each assignment of
// `resourceFileName` loads its text again.
class RollSectionIntroView final : public QWidget, public kit::CollectionViewElement {
    Q_OBJECT
public:
    explicit RollSectionIntroView(QWidget* parent = nullptr);
    ~RollSectionIntroView() override;

    kit::TextField* descriptionLabel() const { return descriptionLabel_; }
    const QString& resourceFileName() const { return resourceFileName_; }
    void setResourceFileName(const QString& name);

private:
    kit::TextField* descriptionLabel_ = nullptr;
    QString resourceFileName_;
};

} // namespace velora
