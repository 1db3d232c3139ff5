#pragma once

#include "kit/ViewController.h"

#include <QLabel>
#include <QPointer>

namespace velora::kit {

// One item of a collection view: a view controller whose view the collection view places.
// Items are pooled by their reuse identifier and prepared for reuse before being handed out.
class CollectionViewItem : public ViewController {
    Q_OBJECT
public:
    explicit CollectionViewItem(const QString& nibName = {}, const QString& nibBundle = {});
    ~CollectionViewItem() override;

    // Optional outlets a nib or subclass fills.
    QWidget* imageView() const { return imageView_; }
    void setImageView(QWidget* view) { imageView_ = view; }
    QLabel* textField() const { return textField_; }
    void setTextField(QLabel* label) { textField_ = label; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    virtual void prepareForReuse();

    const QString& reuseIdentifier() const { return reuseIdentifier_; }

private:
    friend class CollectionView;
    QPointer<QWidget> imageView_;
    QPointer<QLabel> textField_;
    bool selected_ = false;
    QString reuseIdentifier_;
};

} // namespace velora::kit
