#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace velora {

// A view whose content comes from the nib named after its class: the content view fills it,
// pinned to its edges and layer-backed. A missing nib or content outlet stops the program.
// There is no constructor from a frame: views are made empty and sized by their superview.
class AbstractView : public QWidget {
    Q_OBJECT
public:
    // For nibs: connects the outlet of that name ("view" is the content view).
    void setOutlet(const QString& name, QWidget* view);

protected:
    // `type` names the nib: C++ constructors cannot see the class being built.
    explicit AbstractView(const QMetaObject& type, QWidget* parent = nullptr);
    // The outlet the nib connected; a missing one stops the program.
    QWidget* requiredOutlet(const QString& name) const;

private:
    void commonInit(const QMetaObject& type);

    QPointer<QWidget> view_;
    QHash<QString, QPointer<QWidget>> outlets_;
};

} // namespace velora
