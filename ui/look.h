// How Orvena's windows get their fonts and cursors. The windows were designed with "Tahoma"
// of 8 points; newer Windows switch them to "Segoe UI" one point larger. Elsewhere every
// window and label keeps the platform's own UI font.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

namespace orvena {

inline constexpr int kDesignedPoints = 8;  // "Tahoma" of 11 pixels at 96 dpi

// Windows 6.0 (Vista) or later; false on every other system.
bool IsVistaOrLater();

// Whether the font family is installed.
bool HasFontFamily(const QString& family);

// The font switch itself: "Segoe UI" one point larger, unless the system is older than
// Vista, the font already is "Segoe UI" (any letter case) or "Segoe UI" is not installed.
QFont SegoeFont(const QFont& designed, bool vistaOrLater, bool segoeInstalled);

// The font a window or control was designed with. On Windows that font; elsewhere the
// platform's UI font, as many points above its own size as the design is above 8 points,
// so that a title stays larger than the text around it.
QFont DesignedFont(const QString& family, int points, bool bold = false);

// Pixel sizes of the design (16-pixel pictures, 18-pixel rows) on the widget's screen: as
// designed up to 96 dpi, larger in step with the fonts above it.
int Scaled(int designedPixels, const QWidget* widget);

// A button at least its designed size and as large as each of its captions needs (the
// current one when none are named), with a few pixels beside the caption beyond the style's
// own margin.
void FitButton(QPushButton& button, QSize designed, const QStringList& captions = {});

// Called by every window when it is created, and by the About box for its labels.
void UseSegoeFormFont(QWidget& form);
void UseSegoeLabelFont(QLabel& label);

}  // namespace orvena
