// The program's pictures: the eight 16 x 16 pictures of the main image list and the program
// icon, drawn from our own SVG drawings when and at the size they are shown.
#pragma once

#include <QIcon>

class QWidget;

namespace orvena {

// Indexes of the main image list; the log kinds double as the first four.
enum TPicture : int {
  piInfo = 0,
  piSuccess = 1,
  piError = 2,
  piWarning = 3,
  piUsageTab = 4,
  piFastTab = 5,
  piInvoicesTab = 6,
  piAccount = 7,
};
inline constexpr int kPictureCount = 8;

// Picture `index` of the image list; a null icon when out of range.
QIcon ImageListIcon(int index);

// The program icon (also the About box's logo). Nothing is drawn until a size is asked for.
QIcon ProgramIcon();

// The icon of a window owned by `parent`: the owner's own icon, so that every window shares
// one set of drawings, or a new program icon when there is no owner.
QIcon WindowIconFor(const QWidget* parent);

}  // namespace orvena
