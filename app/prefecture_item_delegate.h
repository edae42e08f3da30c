// How the window's prefecture list draws its items.
#pragma once

#include <QStyledItemDelegate>

namespace tovanel {

// Every item of the prefecture list is the same height, and the current item of the focused list
// has a dotted frame: the style draws one only after a key press, so a click or the start-up
// focus would leave the keyboard's place unseen.
class PrefectureItemDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace tovanel
