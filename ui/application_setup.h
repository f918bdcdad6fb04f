// What the window program sets up around its QApplication: how screen scales are applied
// and the language of Qt's own texts. The GUI tests do the same, so that they see what
// users see.
#pragma once

class QCoreApplication;

namespace orvena {

// Before the application exists: a screen scale is rounded down to a whole factor and the
// rest goes into the font size. At fractional factors (150 %) one-pixel lines such as list
// frames fall between device pixels and vanish; the layouts grow with the text instead.
// QT_SCALE_FACTOR_ROUNDING_POLICY still overrides this.
void PrepareScreenScaling();

// Qt's own texts (edit context menus, standard dialogs) in Slovak, whatever the system's
// language: every other text of the program is Slovak too. Without the translation files
// they stay as Qt has them; the program sets the texts of its own dialog buttons itself.
void LoadSlovakTranslations(QCoreApplication& app);

}  // namespace orvena
