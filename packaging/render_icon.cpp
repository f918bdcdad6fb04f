// Writes the program icon into a hicolor icon-theme tree: the SVG as drawn in the program,
// and PNG renderings of it at the sizes desktops look for. Run by the build, so the icon
// files always match the one the window shows.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

#include "resources/pictures_svg.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_icon OUTPUT_FOLDER ICON_NAME\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QByteArray svg(orvena::resources::kProgramSvg.data(),
                       static_cast<qsizetype>(orvena::resources::kProgramSvg.size()));

  const auto write = [&](const QString& folder, const QString& file, const QByteArray& bytes) {
    QDir().mkpath(root + "/" + folder);
    QFile out(root + "/" + folder + "/" + file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
  };
  if (!write(QStringLiteral("scalable/apps"), name + ".svg", svg + "\n")) return 1;

  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return 1;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter);
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    QDir().mkpath(root + "/" + folder);
    if (!image.save(root + "/" + folder + "/" + name + ".png", "PNG")) return 1;
  }
  return 0;
}
