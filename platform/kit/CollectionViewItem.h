#pragma once

#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "kit/ViewController.h"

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
    ImageView* imageView() const { return imageView_; }
    void setImageView(ImageView* view) { imageView_ = view; }
    TextField* textField() const { return textField_; }
    void setTextField(TextField* field) { textField_ = field; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    virtual void prepareForReuse();

    const QString& reuseIdentifier() const { return reuseIdentifier_; }

private:
    friend class ReusePool;
    QPointer<ImageView> imageView_;
    QPointer<TextField> textField_;
    bool selected_ = false;
    QString reuseIdentifier_;
};

} // namespace velora::kit
