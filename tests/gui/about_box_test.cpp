// The About box and the font switch of the look helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/main_window.h"
#include "tests/support/process.h"
#include "ui/about_dialog.h"
#include "ui/look.h"
#include "ui/pictures.h"

namespace orvena {
namespace {

TEST(AboutBox, ShowsVersionAndOpensOnlyTheHomePage) {
  TfrAbout about(nullptr, QStringLiteral("https://www.orvena.test/"));
  std::vector<QUrl> opened;
  // The opener is replaced by one that only records, so the clicks below can be counted and
  // compared. Its true stands for a link that opened.
  about.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // Shown with show(), not exec(), so the test keeps control and can click on the open box.
  about.show();

  EXPECT_EQ(about.windowTitle(), QStringLiteral("O programe"));
  EXPECT_EQ(about.lAppVersion->text(), QStringLiteral("Verzia 1.6.1"));
  EXPECT_EQ(about.lHomePage->text(), QStringLiteral("https://www.orvena.test/"));
  EXPECT_EQ(about.lHomePage->cursor().shape(), Qt::PointingHandCursor);
  // The designed client area is the least it has; the platform font may need more.
  EXPECT_GE(about.width(), 305);
  EXPECT_GE(about.height(), 219);
  EXPECT_FALSE(about.iLogo->pixmap().isNull());

  // Clicks on the other labels open nothing; the home page opens, and the box stays open.
  for (QLabel* label : {about.lAppTitle, about.lAppVersion, about.lCopyright, about.lKontakt})
    QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_TRUE(opened.empty());
  QTest::mouseClick(about.lHomePage, Qt::LeftButton);
  // An ASSERT, since opened[0] on the next line would read an empty vector if the click had opened
  // nothing.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.orvena.test/")));
  EXPECT_TRUE(about.isVisible());

  QTest::mouseClick(about.bOK, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(AboutBox, OpenLinkTakesOnlyWebAddresses) {
  TfrAbout about(nullptr, QString());
  int calls = 0;
  // The comma expression counts the call and then returns true, so a false from OpenLink below
  // cannot have come from the opener.
  about.SetUrlOpener([&](const QUrl&) { return ++calls, true; });
  const struct {
    const char* address;
    // Both the expected return value and whether the opener is reached: a refused address must
    // give false and leave the count as it was.
    bool opens;
  } cases[] = {
      {"http://www.orvena.test/", true},
      {"HTTPS://www.orvena.test/stiahnut", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The count runs on through all rows, so each row compares only its own difference, 1 or 0.
    const int before = calls;
    EXPECT_EQ(about.OpenLink(QString::fromUtf8(c.address)), c.opens) << c.address;
    EXPECT_EQ(calls - before, c.opens ? 1 : 0) << c.address;
  }
}

TEST(AboutBox, OpensModallyFromTheMainWindow) {
  test::TTempDir dir;
  TConfig config;
  config.UpdateHost = "127.0.0.1:9";
  TfrMain window(config, dir.Path() + "/settings.dat");
  // Declared after its parent window, so it is destroyed first and leaves the parent's child list.
  // In the other order the window would delete an object that lives on the stack.
  TfrAbout about(&window, QStringLiteral("https://www.orvena.test/"));
  TfrMain::THooks hooks;
  hooks.ShowAboutBox = [&about] { about.exec(); };
  window.SetHooks(hooks);
  window.show();
  bool wasModal = false;
  // Armed before the click, because the click does not return while exec() runs. The timer fires
  // inside that nested event loop, notes the state and presses OK, which ends the loop. If no box
  // opens, wasModal stays false.
  QTimer::singleShot(50, [&] {
    wasModal = about.isVisible() && about.isModal() && QApplication::activeModalWidget() == &about;
    about.bOK->click();
  });
  QTest::mouseClick(window.bAbout, Qt::LeftButton);
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(about.parentWidget(), &window);
}

TEST(LookHelpers, SegoeFontSwitch) {
  auto font = [](const char* family, int points) {
    QFont f(QString::fromLatin1(family));
    f.setPointSize(points);
    return f;
  };
  const struct {
    const char* family;
    int points;
    bool vista, installed;
    const char* expectedFamily;
    int expectedPoints;
  } cases[] = {
      {"Tahoma", 8, false, true, "Tahoma", 8},     // before Vista: unchanged
      {"Tahoma", 8, true, false, "Tahoma", 8},     // Segoe UI not installed
      {"Tahoma", 8, true, true, "Segoe UI", 9},    // forms and labels
      {"Tahoma", 13, true, true, "Segoe UI", 14},  // the About box's title
      {"segoe ui", 9, true, true, "segoe ui", 9},  // already Segoe UI: keeps its size
      {"SEGOE UI", 12, true, true, "SEGOE UI", 12},
  };
  for (const auto& c : cases) {
    // System version and font presence are passed in as plain flags, so every row runs alike on
    // any platform. A switched font grows by one point: 8 becomes 9, 13 becomes 14.
    const QFont result = SegoeFont(font(c.family, c.points), c.vista, c.installed);
    EXPECT_EQ(result.family(), QString::fromLatin1(c.expectedFamily)) << c.family << c.points;
    EXPECT_EQ(result.pointSize(), c.expectedPoints) << c.family << c.points;
  }
#ifndef _WIN32
  // Elsewhere no window is switched: they keep the platform's UI font.
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_EQ(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints).family(),
            QApplication::font().family());
#endif
}

TEST(Pictures, EightPicturesWithAlphaAtEveryScale) {
  for (int i = 0; i < kPictureCount; ++i) {
    const QIcon icon = ImageListIcon(i);
    // The requested size is in logical pixels: at scale 2.0 the 16 by 16 icon must come out as 32
    // by 32.
    for (qreal scale : {1.0, 2.0}) {
      const QImage image = icon.pixmap(QSize(16, 16), scale).toImage();
      EXPECT_EQ(image.size(), QSize(16, 16) * scale) << i;
      EXPECT_TRUE(image.hasAlphaChannel()) << i;
      EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << i;  // transparent corner
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += image.pixelColor(x, y).alpha() > 128;
      // More than a quarter of the pixels must be mostly opaque: at least 65 of 256 at scale 1.0,
      // at least 257 of 1024 at 2.0.
      EXPECT_GT(opaque, image.width() * image.height() / 4) << i;  // a drawing, not a blank
    }
  }
  // Valid indexes end at kPictureCount - 1; the one just past them must give a null icon.
  EXPECT_TRUE(ImageListIcon(kPictureCount).isNull());
  EXPECT_FALSE(ProgramIcon().isNull());
}

}  // namespace
}  // namespace orvena
