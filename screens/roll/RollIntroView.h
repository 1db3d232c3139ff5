#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace velora {

namespace kit {
class TextField;
}

// The full-screen explanation shown while nothing is on a desktop. Each assignment of
// `resourceFileName` loads its text again.
class RollIntroView final : public QWidget {
    Q_OBJECT
public:
    explicit RollIntroView(QWidget* parent = nullptr);
    ~RollIntroView() override;

    QWidget* view() const { return view_; }
    kit::TextField* descriptionLabel() const { return descriptionLabel_; }
    const QString& resourceFileName() const { return resourceFileName_; }
    void setResourceFileName(const QString& name);

private:
    QPointer<QWidget> view_;
    kit::TextField* descriptionLabel_ = nullptr;
    QString resourceFileName_;
};

} // namespace velora
