// The main window driven through the session's host operations: the statement lists' copy
// text and drawing styles, the activity log and busy state, and how the window fits its
// size to the visible panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/activity_log.h"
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
      const std::vector<std::string_view> views(subItems.begin(), subItems.end());
      W().AppendRow(view, C(row.front()), views);
    }
  }

  QString CopyPage(int page) {
    W().MakeStatementsPanel();  // the empty lists too, before a statement has made them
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
      U("Fakturačné obdobie\tSuma\tDlžná čiastka\tDátum vystavenia\tDátum splatnosti\t"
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

// The time zone leaves the long time format of every locale Qt knows as the pattern
// "\s*\bt\b" takes it out, and nothing else of it.
TEST(LogEntryTime, TheTimeZoneIsTakenOutOfEveryLocalesFormat) {
  const QRegularExpression zone(QStringLiteral("\\s*\\bt\\b"));
  int checked = 0;
  for (const QLocale& locale :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    EXPECT_EQ(WithoutTimeZone(format), QString(format).remove(zone))
        << locale.name().toStdString() << ": " << format.toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 100);
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {{"HH:mm:ss t", "HH:mm:ss"},
               {"h:mm:ss AP t", "h:mm:ss AP"},
               {"t HH:mm", " HH:mm"},
               {"HH:mm:ss  \tt", "HH:mm:ss"},
               {"HH:mm 'at' ss", "HH:mm 'at' ss"},
               {"t t", ""},
               {"HH:mm:ss", "HH:mm:ss"},
               {"tt HH_t", "tt HH_t"}};
  for (const auto& c : cases)
    EXPECT_EQ(WithoutTimeZone(QString::fromUtf8(c.format)), QString::fromUtf8(c.expected))
        << c.format;
}

// A failure's entry carries its whole text as its tooltip, and any entry can be copied with
// Ctrl+C: on the closed log the one it shows, on the open list the one highlighted.
TEST_F(MainWindowViews, LogEntriesCopyAndShowTheirDetail) {
  W().show();
  const QString detail =
      U("Chyba v spojení so serverom (Error: Certifikát servera nie je "
        "dôveryhodný - SSL certificate problem: self-signed certificate in "
        "certificate chain | ErrorCode: 60)");
  W().LogMessage(C("Prebieha prihlasovanie ..."), -1, lkInfo);
  W().LogMessage(C(detail.toStdString()), -1, lkError);
  W().LogMessage(C("Nepodarilo sa stiahnuť výpis (Faktúry)!"), -1, lkWarning);
  TActivityLog& log = *W().cbLog;
  EXPECT_FALSE(log.itemData(0, Qt::ToolTipRole).isValid());
  EXPECT_EQ(log.itemData(1, Qt::ToolTipRole).toString(), log.itemText(1));
  EXPECT_TRUE(log.itemText(1).endsWith(detail));
  EXPECT_EQ(log.itemData(2, Qt::ToolTipRole).toString(), log.itemText(2));
  EXPECT_EQ(log.toolTip(), log.itemText(2));  // the closed log: the entry it shows

  QApplication::setActiveWindow(&W());
  log.setFocus();
  QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), log.itemText(2));

  log.showPopup();
  ASSERT_TRUE(log.view()->isVisible());
  log.view()->setCurrentIndex(log.model()->index(1, 0));
  QTest::keyClick(log.view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), log.itemText(1));
  EXPECT_TRUE(log.view()->isVisible());  // copying leaves the list open
  log.hidePopup();
}

// The input dialogs and message boxes speak Slovak, buttons and the edit's menu alike; the
// password prompt masks what is typed, the codes stay readable.
TEST_F(MainWindowViews, InputDialogsInSlovakWithThePasswordMasked) {
  W().show();
  // Qt's own texts of the edit's menu.
  const QStringList english = {QStringLiteral("&Undo"),     QStringLiteral("&Redo"),
                               QStringLiteral("Cu&t"),      QStringLiteral("&Copy"),
                               QStringLiteral("&Paste"),    QStringLiteral("Delete"),
                               QStringLiteral("Select All")};
  const struct {
    TInputKind kind;
    QLineEdit::EchoMode echo;
  } cases[] = {{TInputKind::Password, QLineEdit::Password}, {TInputKind::Code, QLineEdit::Normal}};
  for (const auto& c : cases) {
    QStringList buttons, menu;
    QLineEdit::EchoMode echo = QLineEdit::NoEcho;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (const auto* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
      auto* edit = dialog->findChild<QLineEdit*>();
      echo = edit->echoMode();
      std::unique_ptr<QMenu> standard(edit->createStandardContextMenu());
      for (const QAction* action : standard->actions())
        if (!action->isSeparator()) menu << action->text().section(QLatin1Char('\t'), 0, 0);
      dialog->reject();
    });
    EXPECT_EQ(W().InputQuery("Zadajte heslo", "Heslo:", c.kind), "");
    EXPECT_EQ(echo, c.echo);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), U("Zrušiť")}));
    EXPECT_FALSE(menu.isEmpty());
    for (const QString& text : menu) EXPECT_FALSE(english.contains(text)) << text.toStdString();
  }

  QStringList buttons;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    for (const auto* button : box->findChildren<QPushButton*>()) buttons << button->text();
    box->close();
  });
  W().ShowMessage(C("Nezadali ste prihlasovacie heslo!"));
  EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

// Lets nested layouts pass their new sizes up to the window.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST_F(MainWindowViews, WindowFitsVisiblePanels) {
  W().show();
  Settle();
  const int idle = W().height();
  const int width = W().width();
  // At least the designed client area, and no wider than its contents need.
  EXPECT_GE(width, 680 + 2 * 5);
  EXPECT_EQ(width, W().minimumSizeHint().width());
  // Whatever the UI font, no caption of the top panel is clipped and nothing overlaps.
  QWidget* previous = W().cbList;
  for (QPushButton* button : {W().bStiahnut, W().bKonta, W().bAbout}) {
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_GT(button->x(), previous->geometry().right()) << button->text().toStdString();
    previous = button;
  }
  EXPECT_LE(W().bAbout->geometry().right(), W().Panel1->width());
  // Top panel, spacer and log inside the 5-pixel border; the designed heights where the
  // font lets them be.
  EXPECT_GE(W().Panel1->height(), 37);
  EXPECT_EQ(idle, 5 + W().Panel1->height() + 5 + W().cbLog->height() + 5);
  // Centred on its screen at the first show.
  const QPoint offCentre =
      W().frameGeometry().center() - W().screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

  W().EnterBusyState();  // bar and its spacer appear
  Settle();
  EXPECT_EQ(W().height(), idle + 5 + 15);

  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Faktury);
  Settle();
  EXPECT_EQ(W().height(), idle + 5 + 15 + 355);
  // Wider only when the invoice columns need it.
  EXPECT_EQ(W().width(), std::max(width, W().minimumSizeHint().width()));
  const QSize busy = W().size();

  // Minimising and restoring keeps the fitted size.
  W().showMinimized();
  Settle();
  W().showNormal();
  Settle();
  EXPECT_EQ(W().size(), busy);

  // The user may make the window wider, not higher.
  W().resize(busy.width() + 100, busy.height() + 100);
  Settle();
  EXPECT_EQ(W().size(), QSize(busy.width() + 100, busy.height()));

  W().LogMessage("koniec", 100, lkSuccess);
  W().EnterBusyState();  // a new session hides the statements again
  W().LogMessage("koniec", 100, lkSuccess);
  Settle();
  EXPECT_EQ(W().height(), idle);
}

// The statements panel is made only by the session's first operation on it, after the window
// is shown; it still goes between the top panel and the log, on screen and in the Tab order.
TEST_F(MainWindowViews, StatementsPanelMadeLateTakesItsPlace) {
  W().show();
  Settle();
  EXPECT_EQ(W().Panel2, nullptr);
  EXPECT_EQ(W().ListOf(TStatementView::Vypis), nullptr);
  W().EnterBusyState();
  Rows(TStatementView::Vypis, {{"Voľné minúty", "87 min"}});
  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Vypis);
  W().LogMessage("koniec", 100, lkSuccess);
  Settle();
  ASSERT_NE(W().Panel2, nullptr);
  EXPECT_TRUE(W().lvVypis->isVisible());
  EXPECT_EQ(W().lvVypis->topLevelItemCount(), 1);
  // Only the tab of the statement that came is shown.
  for (int page = 0; page < W().PageControl->count(); ++page)
    EXPECT_EQ(W().PageControl->isTabVisible(page), page == 0) << page;
  EXPECT_GT(W().Panel2->y(), W().Panel1->geometry().bottom());
  EXPECT_LT(W().Panel2->geometry().bottom(), W().Panel3->y());

  // Tab from the top panel's last button: the tabs, the list, the log, round to the top.
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  W().bAbout->setFocus();
  std::string order;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order += (order.empty() ? "" : " ") + QApplication::focusWidget()->objectName().toStdString();
  }
  EXPECT_EQ(order, "qt_tabwidget_tabbar lvVypis cbLog cbList");
}

// The columns are as wide as their header and widest cell, never narrower than designed,
// and go back when the next session empties the list.
TEST_F(MainWindowViews, ColumnsFitTheirTextsAfterEachFill) {
  W().show();
  W().ShowStatementsPanel();
  W().ShowTab(TStatementView::Faktury);
  W().PageControl->setCurrentIndex(W().PageOf(TStatementView::Faktury));
  TStatementList& list = *W().lvFaktury;
  const int designed[] = {135, 130, 130, 85, 85, 90};
  auto needs = [&](const QString& text) {
    return list.fontMetrics().horizontalAdvance(text) +
           2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
  };
  auto check = [&](const char* when) {
    for (int column = 0; column < 6; ++column) {
      int widest = std::max(designed[column], list.header()->sectionSizeHint(column));
      for (int row = 0; row < list.topLevelItemCount(); ++row)
        widest = std::max(widest, needs(list.topLevelItem(row)->text(column)));
      EXPECT_GE(list.columnWidth(column), widest) << when << " column " << column;
    }
  };
  check("empty");
  Rows(TStatementView::Faktury, {{"16.10.2026 - 15.11.2026", "1 234 567,89 € / 37 192 592,25 Sk",
                                  "0,00 € / 0,00 Sk", "16.11.2026", "30.11.2026", "2026110815"}});
  Settle();
  check("filled");
  const int filled = list.columnWidth(1);
  EXPECT_GT(filled, 130);
  // The window grew to show every column whole, as far as the screen lets it; beyond that
  // the list scrolls sideways.
  const int available = W().screen()->availableGeometry().width();
  EXPECT_LE(W().frameGeometry().width(), available);
  const int shown = list.header()->sectionViewportPosition(5) + list.columnWidth(5);
  if (shown > list.viewport()->width()) {
    EXPECT_GE(W().frameGeometry().width(), available - 40);
  }

  W().ClearView(TStatementView::Faktury);
  Settle();
  EXPECT_LT(list.columnWidth(1), filled);
  check("emptied again");
}

}  // namespace
}  // namespace orvena
