// The main window driven through the session's host operations: the statement lists' copy
// text and drawing styles, the activity log and busy state, and how the window fits its
// size to the visible panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "common/invoice_format.h"
#include "common/text.h"
#include "tests/support/process.h"

namespace orvena {
namespace {

QString U(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), utf8.size());
}
// Texts reach the window in Windows-1250, as the session hands them over.
std::string C(std::string_view utf8) {
  return Utf8ToCp1250(utf8);
}

class MainWindowViews : public ::testing::Test {
 protected:
  void SetUp() override {
    TConfig config;
    config.PortalHost = "127.0.0.1";
    config.UpdateHost = "127.0.0.1:9";
    window_ = std::make_unique<TfrMain>(config, settingsDir_.Path() + "/settings.dat");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  TfrMain& W() { return *window_; }

  void Rows(TStatementView view, const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) {
      std::vector<std::string> subItems;
      for (auto it = row.begin() + 1; it != row.end(); ++it) subItems.push_back(C(*it));
      W().AppendRow(view, C(row.front()), subItems);
    }
  }

  QString CopyPage(int page) {
    W().PageControl->setCurrentIndex(page);
    W().miCopyClick();
    return QGuiApplication::clipboard()->text();
  }

  test::TTempDir settingsDir_;
  std::unique_ptr<TfrMain> window_;
};

TEST_F(MainWindowViews, CopyTextOfEachView) {
  const std::string zero = Cp1250ToUtf8(FormatAmount("0", true, TNumberFormat::FromLocale()));
  const QString header =
      U("Fakturačné obdobie\tSuma\tDĺžna čiastka\tDátum vystavenia\tDátum splatnosti\t"
        "Variabilný symbol\r\n") +
      QString(101, QLatin1Char('-')) + QStringLiteral("\r\n");

  // Empty lists: the usage and fast-internet lists leave the clipboard alone, the invoices
  // still copy their caption line and rule.
  EXPECT_EQ(CopyPage(0), QStringLiteral("before"));
  EXPECT_EQ(CopyPage(1), QStringLiteral("before"));
  EXPECT_EQ(CopyPage(2), header);

  Rows(TStatementView::Vypis,
       {{"Volania ", "Zostatok "}, {"Voľné minúty", "87 min"}, {" "}, {"Bez hodnoty"}});
  Rows(TStatementView::Rychly, {{"Dátum ", "15.12.2026 "}, {"Voľné MB", "1024,5"}});
  Rows(TStatementView::Faktury, {{"15.12.2009 - 14.01.2010", "25,50 € / 768,21 Sk", zero,
                                  "15.01.2010", "29.01.2010", "1234567890"}});

  struct Case {
    int page;
    const char* expected;
  };
  const Case cases[] = {
      // Heading blanks stay; a row without a value yields no tab; no line end after the last.
      {0, "Volania \tZostatok \r\nVoľné minúty\t87 min\r\n \r\nBez hodnoty"},
      {1, "Dátum \t15.12.2026 \r\nVoľné MB\t1024,5"},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyPage(c.page), U(c.expected)) << c.page;
  EXPECT_EQ(CopyPage(2).toStdString(),
            (header + U("15.12.2009 - 14.01.2010\t25,50 € / 768,21 Sk\t") + U(zero) +
             U("\t15.01.2010\t29.01.2010\t1234567890"))
                .toStdString());

  // Ctrl+C in a focused list copies the list of the active page.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  W().show();
  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Rychly);
  W().PageControl->setCurrentIndex(1);
  W().lvRychly->setFocus();
  QApplication::setActiveWindow(&W());
  QTest::keyClick(W().lvRychly, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), U("Dátum \t15.12.2026 \r\nVoľné MB\t1024,5"));
}

TEST_F(MainWindowViews, RowAndCellStylesAsPainted) {
  const std::string zero = Cp1250ToUtf8(FormatAmount("0", true, TNumberFormat::FromLocale()));
  Rows(TStatementView::Vypis, {{"Voľné SMS", "143"}, {"Správy ", "Zostatok "}, {" "}, {""}, {"x"}});
  Rows(TStatementView::Faktury, {{"a", "25,50 € / 768,21 Sk", zero, "1", "2", "3"},
                                 {"b", "1,00 € / 30,13 Sk", "0,00 € / 0,03 Sk", "1", "2", "3"}});

  // What the list's delegate hands to the style when it paints the cell.
  auto painted = [](TStatementList* list, int row, int column) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    auto* delegate = static_cast<TStatementDelegate*>(list->itemDelegate());
    delegate->StyleOption(&option, list->model()->index(row, column));
    return TCellStyle{option.font.bold(), option.palette.color(QPalette::Text),
                      option.backgroundBrush.color()};
  };
  const QColor text(0x33, 0x33, 0x33), even(0xF8, 0xF8, 0xF8), odd(Qt::white),
      heading(0xF0, 0xF0, 0xF0), black(Qt::black), red(Qt::red);

  struct Case {
    TStatementList* list;
    int row, column;
    TCellStyle expected;
  };
  const Case cases[] = {
      {W().lvVypis, 0, 0, {false, text, even}},  // first row: even colour
      {W().lvVypis, 0, 1, {false, text, even}},
      {W().lvVypis, 1, 0, {true, text, heading}},  // caption ends in a blank: heading
      {W().lvVypis, 1, 1, {true, text, heading}},  // across both columns
      {W().lvVypis, 2, 0, {true, text, heading}},  // a single blank is a heading too
      {W().lvVypis, 3, 0, {false, text, odd}},     // an empty caption is not
      {W().lvVypis, 4, 0, {false, text, even}},
      {W().lvFaktury, 0, 0, {false, text, even}},
      {W().lvFaktury, 0, 1, {false, black, even}},  // amount: black on the even colour
      {W().lvFaktury, 0, 2, {false, text, even}},   // zero amount due: row colour
      {W().lvFaktury, 1, 0, {false, text, odd}},
      {W().lvFaktury, 1, 1, {false, black, even}},  // on odd rows as well
      {W().lvFaktury, 1, 2, {false, red, odd}},     // 0,03 Sk due is not zero: red
      {W().lvFaktury, 1, 3, {false, text, odd}},
  };
  for (const auto& c : cases) {
    const TCellStyle got = painted(c.list, c.row, c.column);
    EXPECT_EQ(got.Bold, c.expected.Bold)
        << c.list->objectName().toStdString() << " " << c.row << "," << c.column;
    EXPECT_EQ(got.Text, c.expected.Text)
        << c.list->objectName().toStdString() << " " << c.row << "," << c.column;
    EXPECT_EQ(got.Background, c.expected.Background)
        << c.list->objectName().toStdString() << " " << c.row << "," << c.column;
  }

  // And the pixels agree: the first row's background is the even colour, the second white.
  W().show();
  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Vypis);
  W().PageControl->setCurrentIndex(0);
  W().lvVypis->clearSelection();
  W().lvVypis->setCurrentItem(nullptr);
  const QImage shot = W().lvVypis->viewport()->grab().toImage();
  const QRect row0 = W().lvVypis->visualItemRect(W().lvVypis->topLevelItem(0));
  const QRect row3 = W().lvVypis->visualItemRect(W().lvVypis->topLevelItem(3));
  const qreal dpr = shot.devicePixelRatio();
  EXPECT_EQ(shot.pixelColor((QPoint(row0.right() - 4, row0.top() + 2) * dpr)), even);
  EXPECT_EQ(shot.pixelColor((QPoint(row3.right() - 4, row3.top() + 2) * dpr)), odd);
}

TEST_F(MainWindowViews, LogEntriesAndEndOfBusyState) {
  W().show();
  W().LogMessage(C("Kontrola aktualizácií ..."), -1, lkInfo);
  EXPECT_FALSE(W().ProgressBar->isVisible());  // -1 leaves the bar alone
  EXPECT_EQ(W().ProgressBar->value(), 0);

  W().EnterBusyState();
  EXPECT_EQ(W().bStiahnut->text(), U("Zrušiť"));
  EXPECT_TRUE(W().ProgressBar->isVisible());
  W().LogMessage(C("Prebieha prihlasovanie ..."), 5, lkInfo);
  W().LogMessage(C("Druhý v tej istej sekunde"), -1, lkWarning);
  EXPECT_EQ(W().ProgressBar->value(), 5);

  QElapsedTimer clock;
  clock.start();
  W().LogMessage(C("Úspešne odhlasený"), 100, lkSuccess);
  EXPECT_GE(clock.elapsed(), 490);  // the bar at 100 stays in sight before the window idles
  EXPECT_FALSE(W().ProgressBar->isVisible());
  EXPECT_EQ(W().ProgressBar->value(), 100);
  EXPECT_EQ(W().bStiahnut->text(), U("Stiahnuť výpis"));
  EXPECT_TRUE(W().cbList->isEnabled());
  EXPECT_TRUE(W().bKonta->isEnabled());
  EXPECT_TRUE(W().bAbout->isEnabled());

  // A second 100 leaves the window idle.
  W().LogMessage(C("Chyba"), 100, lkError);
  EXPECT_EQ(W().bStiahnut->text(), U("Stiahnuť výpis"));

  // Every entry in call order, the newest selected, each with its kind's picture.
  const struct {
    const char* text;
    int kind;
  } expected[] = {{"Kontrola aktualizácií ...", lkInfo},
                  {"Prebieha prihlasovanie ...", lkInfo},
                  {"Druhý v tej istej sekunde", lkWarning},
                  {"Úspešne odhlasený", lkSuccess},
                  {"Chyba", lkError}};
  ASSERT_EQ(W().cbLog->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(W().cbLog->itemText(i).endsWith(QStringLiteral(" - ") + U(expected[i].text)))
        << W().cbLog->itemText(i).toStdString();
    EXPECT_EQ(W().cbLog->Kind(i), expected[i].kind);
  }
  EXPECT_EQ(W().cbLog->currentIndex(), 4);
  EXPECT_EQ(W().cbLog->maxVisibleItems(), 15);
}

TEST_F(MainWindowViews, WindowFitsVisiblePanels) {
  W().show();
  QApplication::processEvents();
  const int idle = W().height();
  const int width = W().width();
  EXPECT_EQ(width, 680 + 2 * 5);
  // Whatever the UI font, no caption of the top panel is clipped and nothing overlaps.
  QWidget* previous = W().cbList;
  for (QPushButton* button : {W().bStiahnut, W().bKonta, W().bAbout}) {
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_GT(button->x(), previous->geometry().right()) << button->text().toStdString();
    previous = button;
  }
  EXPECT_LE(W().bAbout->geometry().right(), W().Panel1->width());
  // Top panel, spacer and log inside the 5-pixel border.
  EXPECT_EQ(idle, 5 + 37 + 5 + 24 + 5);
  // Centred on its screen at the first show.
  const QPoint offCentre =
      W().frameGeometry().center() - W().screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

  W().EnterBusyState();  // bar and its spacer appear
  QApplication::processEvents();
  EXPECT_EQ(W().height(), idle + 5 + 15);

  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Faktury);
  QApplication::processEvents();
  EXPECT_EQ(W().height(), idle + 5 + 15 + 355);
  EXPECT_EQ(W().width(), width);

  // Minimising and restoring keeps the fitted size.
  W().showMinimized();
  QApplication::processEvents();
  W().showNormal();
  QApplication::processEvents();
  EXPECT_EQ(W().size(), QSize(width, idle + 5 + 15 + 355));

  W().LogMessage("koniec", 100, lkSuccess);
  W().EnterBusyState();  // a new session hides the statements again
  W().LogMessage("koniec", 100, lkSuccess);
  QApplication::processEvents();
  EXPECT_EQ(W().height(), idle);
}

}  // namespace
}  // namespace orvena
