#include "ui/look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QWidget>

namespace orvena {

namespace {

const QString kSegoe = QStringLiteral("Segoe UI");

bool OnWindows() {
  return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

// The switch is only meaningful for fonts that were designed for Windows; elsewhere the
// platform font is already in place (see DesignedFont).
void ApplySegoe(QWidget& widget) {
  if (!OnWindows()) return;
  const QFont current = widget.font();
  const QFont switched = SegoeFont(current, IsVistaOrLater(), HasFontFamily(kSegoe));
  if (switched != current) widget.setFont(switched);
}

}  // namespace

bool IsVistaOrLater() {
  const auto os = QOperatingSystemVersion::current();
  return os.type() == QOperatingSystemVersion::Windows && os.majorVersion() >= 6;
}

bool HasFontFamily(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont SegoeFont(const QFont& designed, bool vistaOrLater, bool segoeInstalled) {
  if (!vistaOrLater) return designed;
  if (designed.family().compare(kSegoe, Qt::CaseInsensitive) == 0) return designed;
  if (!segoeInstalled) return designed;
  QFont font = designed;
  if (designed.pointSize() > 0) font.setPointSize(designed.pointSize() + 1);
  font.setFamily(kSegoe);
  return font;
}

QFont DesignedFont(const QString& family, int points, bool bold) {
  QFont font;
  if (OnWindows()) {
    font = QFont(family, points);
  } else {
    font = QApplication::font();
    const int base = font.pointSize() > 0 ? font.pointSize() : 9;
    font.setPointSize(base + (points - kDesignedPoints));
  }
  font.setBold(bold);
  return font;
}

int Scaled(int designedPixels, const QWidget* widget) {
  const int dpi = widget ? widget->logicalDpiX() : 96;
  return dpi > 96 ? (designedPixels * dpi + 48) / 96 : designedPixels;
}

void FitButton(QPushButton& button, QSize designed, const QStringList& captions) {
  constexpr int kCaptionPadding = 6;
  QSize size = designed;
  const QString shown = button.text();
  for (const QString& caption : captions.isEmpty() ? QStringList{shown} : captions) {
    button.setText(caption);
    size = size.expandedTo(button.sizeHint() + QSize(2 * kCaptionPadding, 0));
  }
  button.setText(shown);
  button.setMinimumSize(size);
}

void UseSegoeFormFont(QWidget& form) {
  ApplySegoe(form);
}

void UseSegoeLabelFont(QLabel& label) {
  ApplySegoe(label);
}

}  // namespace orvena
