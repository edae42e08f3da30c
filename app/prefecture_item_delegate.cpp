/*
 * Fixes every row of the list at 16 pixels high. After the style has drawn a row that has focus,
 * it adds a one-pixel dotted frame, coloured to stand out on a selected or an unselected
 * background.
 */
#include "app/prefecture_item_delegate.h"

#include <QPainter>

namespace tovanel {
namespace {

constexpr int kListItemHeight = 16;

}  // namespace

QSize PrefectureItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kListItemHeight);
  return size;
}

void PrefectureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (!(option.state & QStyle::State_HasFocus)) return;
  const bool selected = option.state & QStyle::State_Selected;
  // save and restore keep the dotted pen and empty brush from reaching whatever the view paints
  // next.
  painter->save();
  painter->setPen(QPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text),
                       1, Qt::DotLine));
  painter->setBrush(Qt::NoBrush);
  // Shrunk by one pixel on the right and bottom because a one-pixel outline covers one pixel more
  // than the rectangle's width and height, which would spill into the next row.
  painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  painter->restore();
}

}  // namespace tovanel
