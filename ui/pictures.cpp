#include "ui/pictures.h"

#include <QApplication>
#include <QByteArray>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "resources/pictures_svg.h"

namespace orvena {

namespace {

// Draws an SVG picture at the sizes that are asked for, once each, instead of rendering a
// set of sizes up front. Copies of the icon share the engine and so its drawings.
class TSvgIconEngine : public QIconEngine {
 public:
  // svg: text with static lifetime; sizes: what a window system may ask for a window icon.
  TSvgIconEngine(std::string_view svg, QList<QSize> sizes) : svg_(svg), sizes_(std::move(sizes)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize side = actualSize(size, mode, state);
    if (side.isEmpty()) return {};
    const auto key = std::make_tuple(side.width(), static_cast<int>(mode));
    if (const auto found = drawn_.find(key); found != drawn_.end()) return found->second;
    QPixmap pixmap = QPixmap::fromImage(Render(side.width()));
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      // The look the style gives disabled and selected pictures, as Qt's own icons get it.
      QStyleOption option;
      option.palette = QApplication::palette();
      pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    drawn_.emplace(key, pixmap);
    return pixmap;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * scale, mode, state);
    drawn.setDevicePixelRatio(scale);
    const QSize shown = drawn.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                      (rect.height() - shown.height()) / 2),
                              shown),
                        drawn);
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());  // the drawings are square
    return {side, side};
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
  QIconEngine* clone() const override { return new TSvgIconEngine(*this); }
  QString key() const override { return QStringLiteral("orvena-svg"); }

 private:
  QImage Render(int pixels) const {
    QSvgRenderer renderer(
        QByteArray::fromRawData(svg_.data(), static_cast<qsizetype>(svg_.size())));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
  }

  std::string_view svg_;
  QList<QSize> sizes_;
  std::map<std::tuple<int, int>, QPixmap> drawn_;  // by side and mode
};

}  // namespace

QIcon ImageListIcon(int index) {
  if (index < 0 || index >= kPictureCount) return {};
  return QIcon(new TSvgIconEngine(resources::kImageListSvg[static_cast<std::size_t>(index)],
                                  {QSize(16, 16)}));
}

QIcon ProgramIcon() {
  // The sizes a window system takes for title bars and task switchers; any other is drawn
  // when it is asked for.
  return QIcon(
      new TSvgIconEngine(resources::kProgramSvg, {QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

QIcon WindowIconFor(const QWidget* parent) {
  if (parent && !parent->window()->windowIcon().isNull()) return parent->window()->windowIcon();
  return ProgramIcon();
}

}  // namespace orvena
