// The program's pictures: the eight 16 x 16 pictures of the main image list, the program
// icon and the About logo, rendered from our own SVG drawings for every screen scale.
#pragma once

#include <QIcon>
#include <QPixmap>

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

// Picture `index` of the image list (16 x 16 at scales 1 to 3); a null icon when out of range.
QIcon ImageListIcon(int index);

// The program icon, from 16 to 256 pixels.
QIcon ProgramIcon();

// The 32 x 32 logo of the About box, rendered for the given device pixel ratio.
QPixmap AboutLogo(qreal devicePixelRatio);

}  // namespace orvena
