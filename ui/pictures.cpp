#include "ui/pictures.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <string_view>

#include "resources/pictures_svg.h"

namespace orvena {

namespace {

QPixmap Render(std::string_view svg, int logicalSize, qreal scale) {
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  const int pixels = qRound(logicalSize * scale);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

// Pre-rendered scales keep the small pictures sharp on high-DPI screens; Qt picks the
// closest one and derives the disabled look from it.
QIcon IconFrom(std::string_view svg, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int size : sizes)
    for (qreal scale : {1.0, 1.5, 2.0, 3.0}) icon.addPixmap(Render(svg, size, scale));
  return icon;
}

}  // namespace

QIcon ImageListIcon(int index) {
  if (index < 0 || index >= kPictureCount) return {};
  return IconFrom(resources::kImageListSvg[static_cast<std::size_t>(index)], {16});
}

QIcon ProgramIcon() {
  return IconFrom(resources::kProgramSvg, {16, 24, 32, 48, 64, 128, 256});
}

QPixmap AboutLogo(qreal devicePixelRatio) {
  return Render(resources::kProgramSvg, 32, devicePixelRatio);
}

}  // namespace orvena
