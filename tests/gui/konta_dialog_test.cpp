#include "ui/konta_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "common/text.h"
#include "ui/password_edit.h"

namespace orvena {
namespace {

TKonto Konto(std::string login, bool orvena = true, bool faktury = false, bool rychly = false) {
  TKonto k;
  k.Login = std::move(login);
  k.Orvena = orvena;
  k.Faktury = faktury;
  k.Rychly = rychly;
  return k;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KontaDialog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath(QStringLiteral("settings.dat")).toStdString();
  }
  // Stores the accounts and fills the window's list with them as the program's start does,
  // then creates the dialog and shows it.
  void Open(const std::vector<TKonto>& accounts = {},
            std::optional<std::string_view> lastUser = std::nullopt) {
    if (!accounts.empty()) {
      ASSERT_TRUE(SaveAccounts(file, accounts, lastUser));
    }
    LoadStartupAccounts(file, cbList);
    dialog = std::make_unique<TfrKonta>(nullptr, file, cbList, [this] { ++cbListChanges; });
    dialog->SetReport([this](std::string_view text) { reports.emplace_back(text); });
    dialog->show();
    QApplication::processEvents();
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < dialog->lbList->count(); ++i)
      rows.push_back(Utf8ToCp1250(dialog->lbList->item(i)->text().toStdString()));
    return rows;
  }
  std::vector<std::string> Logins(const TKontoList& list) const {
    std::vector<std::string> logins;
    for (const TKonto& k : list.Items()) logins.push_back(k.Login);
    return logins;
  }
  void Select(int row) { dialog->lbList->setCurrentRow(row); }
  std::string ErrorShown() const {
    return dialog->lError->isVisible() ? Utf8ToCp1250(dialog->lError->text().toStdString())
                                       : std::string();
  }

  QTemporaryDir dir;
  std::string file;
  TKontoList cbList;
  int cbListChanges = 0;
  std::vector<std::string> reports;
  std::unique_ptr<TfrKonta> dialog;
};

TEST_F(KontaDialog, EmptyDialogOffersANewAccount) {
  Open();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Prihlasovacie kontá"));
  EXPECT_TRUE(dialog->pBezKonta->isVisible());
  EXPECT_EQ(dialog->pBezKonta->text(), QString::fromUtf8("Vytvorte nové konto"));
  EXPECT_FALSE(dialog->gbKonto->isVisible());
  EXPECT_FALSE(dialog->bZmazat->isEnabled());
  EXPECT_FALSE(dialog->bUlozit->isEnabled());
  EXPECT_EQ(cbListChanges, 0);  // nothing saved
  EXPECT_TRUE(cbList.Empty());

  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  EXPECT_EQ(Rows(), std::vector<std::string>{"<nové konto 1>"_w.data()});
  EXPECT_TRUE(dialog->gbKonto->isVisible());
  EXPECT_FALSE(dialog->pBezKonta->isVisible());
  EXPECT_TRUE(dialog->bZmazat->isEnabled());
  EXPECT_TRUE(dialog->bUlozit->isEnabled());
  EXPECT_EQ(dialog->leMeno->text(), QString::fromUtf8("<nové konto 1>"));
  EXPECT_TRUE(dialog->cbOrvena->isChecked());
  EXPECT_FALSE(dialog->cbFaktury->isChecked());
  EXPECT_FALSE(dialog->cbRychly->isChecked());
  EXPECT_EQ(dialog->lbList->currentRow(), 0);
  EXPECT_FALSE(dialog->lError->isVisible());
}

TEST_F(KontaDialog, NewAccountTakesTheFirstFreeNumber) {
  Open({Konto(std::string("<nové konto 1>"_w)), Konto(std::string("<NOVÉ KONTO 3>"_w))});
  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  EXPECT_EQ(dialog->leMeno->text(), QString::fromUtf8("<nové konto 2>"));
  EXPECT_EQ(dialog->List().Selected()->Login, "<nové konto 2>"_w);
  EXPECT_EQ(dialog->List().Count(), 3);
}

TEST_F(KontaDialog, DuplicateLoginInOtherCaseIsRefused) {
  Open({Konto("alfa"), Konto("beta", false, true)});
  Select(1);
  dialog->leMeno->setText(QStringLiteral("ALFA"));
  EXPECT_EQ(ErrorShown(), "Takéto prihlasovacie meno už existuje!"_w);
  EXPECT_EQ(Logins(dialog->List()), (std::vector<std::string>{"alfa", "beta"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alfa", "beta"}));
  EXPECT_FALSE(dialog->bUlozit->isEnabled());

  dialog->leMeno->setText(QString());
  EXPECT_EQ(ErrorShown(), "Musíte zadať minimálne prihlasovacie meno!"_w);
  dialog->leMeno->setText(QStringLiteral("gama"));
  EXPECT_EQ(ErrorShown(), "");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alfa", "gama"}));  // renamed in place
  EXPECT_TRUE(dialog->bUlozit->isEnabled());
}

TEST_F(KontaDialog, NoStatementChosenKeepsTheLastAcceptedValues) {
  Open({Konto("alfa", true, true)});
  QTest::mouseClick(dialog->cbFaktury, Qt::LeftButton);
  EXPECT_EQ(ErrorShown(), "");
  QTest::mouseClick(dialog->cbOrvena, Qt::LeftButton);
  EXPECT_EQ(
      ErrorShown(),
      "Musíte zvoliť aspoň jeden z výpisov \"Orvena\", \"Faktúry\" alebo \"Rýchly internet\"!"_w);
  const TKonto& kept = *dialog->List().Selected();
  EXPECT_TRUE(kept.Orvena);
  EXPECT_FALSE(kept.Faktury);
  // Typing elsewhere while the error stands still writes nothing.
  QTest::keyClicks(dialog->lePuk, QStringLiteral("12"));
  EXPECT_EQ(dialog->List().Selected()->ID, "");
}

struct TRuleCase {
  const char* Label;
  bool Orvena, Faktury, Rychly;
};

class KontaDialogRules : public KontaDialog, public testing::WithParamInterface<TRuleCase> {};

// Both when an account is selected and when the boxes are clicked.
TEST_P(KontaDialogRules, CodesFollowTheirStatements) {
  const TRuleCase& c = GetParam();
  TKonto konto = Konto("alfa", c.Orvena, c.Faktury, c.Rychly);
  konto.NoWebPID = true;
  Open({Konto("aaa", true, true, true), konto});
  auto check = [&](bool codes, bool sn) {
    EXPECT_EQ(dialog->lePuk->isEnabled(), codes);
    EXPECT_EQ(dialog->leWebPID->isEnabled(), codes);  // whatever cbNoWebPID says
    EXPECT_EQ(dialog->cbNoWebPID->isEnabled(), codes);
    EXPECT_EQ(dialog->leSN->isEnabled(), sn);
  };
  Select(1);
  check(c.Orvena || c.Faktury, c.Rychly);

  Select(0);
  check(true, true);
  if (!c.Orvena) QTest::mouseClick(dialog->cbOrvena, Qt::LeftButton);
  if (!c.Faktury) QTest::mouseClick(dialog->cbFaktury, Qt::LeftButton);
  if (!c.Rychly) QTest::mouseClick(dialog->cbRychly, Qt::LeftButton);
  check(c.Orvena || c.Faktury, c.Rychly);
}

INSTANTIATE_TEST_SUITE_P(Statements, KontaDialogRules,
                         testing::Values(TRuleCase{"UsageOnly", true, false, false},
                                         TRuleCase{"InvoicesOnly", false, true, false},
                                         TRuleCase{"FastOnly", false, false, true},
                                         TRuleCase{"UsageAndFast", true, false, true}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(KontaDialog, DeletingSelectsTheNextOrTheOneBefore) {
  TKonto c = Konto("cyril");
  c.SN = "SN-C";
  Open({Konto("anna"), Konto("boris"), c});
  Select(1);
  QTest::mouseClick(dialog->bZmazat, Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"anna", "cyril"}));
  EXPECT_EQ(dialog->lbList->currentRow(), 1);
  EXPECT_EQ(dialog->leMeno->text(), QStringLiteral("cyril"));
  EXPECT_EQ(dialog->leSN->text(), QStringLiteral("SN-C"));
  EXPECT_TRUE(dialog->bUlozit->isEnabled());

  QTest::mouseClick(dialog->bZmazat, Qt::LeftButton);  // the last item
  EXPECT_EQ(dialog->lbList->currentRow(), 0);
  EXPECT_EQ(dialog->leMeno->text(), QStringLiteral("anna"));

  QTest::mouseClick(dialog->bZmazat, Qt::LeftButton);
  EXPECT_EQ(dialog->lbList->count(), 0);
  EXPECT_EQ(dialog->lbList->currentRow(), -1);
  EXPECT_FALSE(dialog->bZmazat->isEnabled());
  EXPECT_TRUE(dialog->pBezKonta->isVisible());
}

struct TPasteCase {
  const char* Label;
  int Key;
  Qt::KeyboardModifiers Mods;
  const char* Clipboard;  // nullptr: no text on the clipboard
  const char* Expected;
};

class KontaDialogPaste : public KontaDialog, public testing::WithParamInterface<TPasteCase> {};

TEST_P(KontaDialogPaste, ReplacesTheWholePassword) {
  const TPasteCase& c = GetParam();
  TKonto konto = Konto("alfa");
  konto.Pass = "old";
  Open({konto});
  if (c.Clipboard)
    QApplication::clipboard()->setText(QString::fromUtf8(c.Clipboard));
  else
    QApplication::clipboard()->clear();
  dialog->peHeslo->setFocus();
  dialog->peHeslo->setCursorPosition(1);
  QKeyEvent press(QEvent::KeyPress, c.Key, c.Mods);  // QTest knows no Paste key
  QApplication::sendEvent(dialog->peHeslo, &press);
  EXPECT_EQ(dialog->peHeslo->Password(), std::string(Utf8ToCp1250(c.Expected)));
  EXPECT_EQ(dialog->List().Selected()->Pass, std::string(Utf8ToCp1250(c.Expected)));
  EXPECT_EQ(dialog->peHeslo->Password().size(), dialog->peHeslo->text().size());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KontaDialogPaste,
    testing::Values(
        TPasteCase{"CtrlV", Qt::Key_V, Qt::ControlModifier, "nové heslo", "nové heslo"},
        TPasteCase{"ShiftInsert", Qt::Key_Insert, Qt::ShiftModifier, "x1", "x1"},
        TPasteCase{"CtrlShiftV", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "y2", "y2"},
        TPasteCase{"PasteKey", Qt::Key_Paste, Qt::NoModifier, "z3", "z3"},
        // Cut to the field's limit, as typing would stop there.
        TPasteCase{"LongerThanTheTypingLimit", Qt::Key_V, Qt::ControlModifier,
                   "0123456789abcdefghij", "0123456789abcde"},
        TPasteCase{"CtrlVWithoutText", Qt::Key_V, Qt::ControlModifier, nullptr, "old"},
        TPasteCase{"ShiftInsertWithoutText", Qt::Key_Insert, Qt::ShiftModifier, nullptr, "old"}),
    [](const auto& info) { return std::string(info.param.Label); });

// The keys the platform binds to paste besides the two above (F18 on X11), a middle click on
// a platform with a selection, and a dropped text: each replaces the password, scrambled.
TEST_F(KontaDialog, EveryPastePathReplacesThePasswordScrambled) {
  TKonto konto = Konto("alfa");
  konto.Pass = "old";
  Open({konto});
  auto expectPassword = [&](const char* utf8, const std::string& how) {
    EXPECT_EQ(dialog->peHeslo->Password(), Utf8ToCp1250(utf8)) << how;
    EXPECT_EQ(dialog->List().Selected()->Pass, Utf8ToCp1250(utf8)) << how;
    EXPECT_NE(dialog->peHeslo->text(), QString::fromUtf8(utf8)) << how;  // held scrambled
  };
  int n = 0;
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Paste)) {
    const std::string text = "kľúč" + std::to_string(++n);
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(dialog->peHeslo, key[0].key(), key[0].keyboardModifiers());
    expectPassword(text.c_str(), key.toString().toStdString());
  }

  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection()) {
    clipboard->setText(QStringLiteral("výber"), QClipboard::Selection);
    QTest::mouseClick(dialog->peHeslo, Qt::MiddleButton, {}, QPoint(5, 5));
    expectPassword("výber", "middle click");
  }

  QMimeData dropped;
  dropped.setText(QStringLiteral("pretiahnuté a dlhšie než pole"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->peHeslo, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->peHeslo, &drop);
  expectPassword("pretiahnuté a d", "drop");
}

TEST_F(KontaDialog, SaveWritesTheFileAndKeepsTheSelectionInTheMainList) {
  Open({Konto("beta"), Konto("delta")}, "delta");
  ASSERT_EQ(cbList.SelectedText(), "delta");
  const int changesBefore = cbListChanges;
  QSignalSpy saved(dialog.get(), &TfrKonta::Saved);

  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  dialog->leMeno->setText(QStringLiteral("cyril"));
  QTest::keyClicks(dialog->peHeslo, QStringLiteral("tajne"));
  EXPECT_EQ(Rows().front(), "cyril");  // not sorted again until the next showing
  QTest::mouseClick(dialog->bUlozit, Qt::LeftButton);

  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(cbListChanges, changesBefore + 1);
  EXPECT_EQ(Logins(cbList), (std::vector<std::string>{"beta", "cyril", "delta"}));
  EXPECT_EQ(cbList.SelectedText(), "delta");
  EXPECT_TRUE(dialog->List().Empty());

  const TAccountsFile stored = LoadAccounts(file);
  ASSERT_EQ(stored.Accounts.size(), 3u);
  EXPECT_EQ(stored.Accounts[0].Login, "cyril");  // in the dialog's order
  EXPECT_EQ(stored.Accounts[0].Pass, "tajne");
  EXPECT_EQ(ReadFile(file).find("Setup"), std::string::npos);

  dialog->show();  // read again: now sorted
  QApplication::processEvents();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"beta", "cyril", "delta"}));
  EXPECT_FALSE(dialog->bUlozit->isEnabled());
}

TEST_F(KontaDialog, CancelWritesNothingAndTheNextShowingRereads) {
  Open({Konto("beta")});
  const std::string before = ReadFile(file);
  const auto mainBefore = Logins(cbList);
  const int changesBefore = cbListChanges;
  dialog->leMeno->setText(QStringLiteral("gama"));
  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  QTest::mouseClick(dialog->bZrusit, Qt::LeftButton);

  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->Ready());
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Logins(cbList), mainBefore);
  EXPECT_EQ(cbListChanges, changesBefore);

  dialog->show();
  QApplication::processEvents();
  EXPECT_EQ(Rows(), std::vector<std::string>{"beta"});
  EXPECT_EQ(dialog->leMeno->text(), QStringLiteral("beta"));
}

// The limits hold for typing; a longer stored value is shown and kept whole.
TEST_F(KontaDialog, TypingLimitsDoNotCutStoredValues) {
  TKonto konto = Konto("login-of-twenty-char", true, false, true);
  konto.Pass = "a-password-of-22-chars";
  Open({konto});
  EXPECT_EQ(dialog->leMeno->text(), QStringLiteral("login-of-twenty-char"));
  QTest::keyClicks(dialog->lePuk, QStringLiteral("123456"));
  EXPECT_EQ(dialog->lePuk->text(), QStringLiteral("1234"));
  const TKonto& written = *dialog->List().Selected();
  EXPECT_EQ(written.ID, "1234");
  EXPECT_EQ(written.Login, "login-of-twenty-char");
  EXPECT_EQ(written.Pass, "a-password-of-22-chars");

  QTest::keyClick(dialog->leMeno, Qt::Key_End);
  QTest::keyClick(dialog->leMeno, Qt::Key_Backspace);
  EXPECT_EQ(dialog->List().Selected()->Login, "login-of-twenty-cha");
  QTest::keyClicks(dialog->leWebPID, QStringLiteral("1234567"));
  EXPECT_EQ(dialog->List().Selected()->WebPID, "12345");
  QTest::keyClicks(dialog->leSN, QStringLiteral("1234567890123456"));
  EXPECT_EQ(dialog->List().Selected()->SN, "12345678901234");
  QTest::keyClicks(dialog->peHeslo, QStringLiteral("x"));
  EXPECT_EQ(dialog->List().Selected()->Pass, "a-password-of-22-chars");
  dialog->peHeslo->SetPassword("");
  QTest::keyClicks(dialog->peHeslo, QStringLiteral("0123456789abcdefghij"));
  EXPECT_EQ(dialog->List().Selected()->Pass, "0123456789abcde");
}

TEST_F(KontaDialog, TextsAreNotClippedInALargerFont) {
  Open({Konto("alfa")});
  QFont big = dialog->font();
  big.setPointSize(big.pointSize() * 2);
  dialog->setFont(big);
  dialog->lError->setText(QString::fromUtf8("Takéto prihlasovacie meno už existuje!"));
  dialog->lError->show();
  QApplication::processEvents();
  EXPECT_GE(dialog->width(), 438);
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
      continue;
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className();
  }
}

// What the settings file cannot keep is refused with the shared messages, before the
// dialog's own checks, and the account keeps its last accepted values.
TEST_F(KontaDialog, TextsTheSettingsFileCannotKeepAreRefused) {
  Open({Konto("alfa")});
  struct Case {
    QLineEdit* edit;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {dialog->leMeno, "alfa ", "Prihlasovacie meno nesmie začínať ani končiť medzerou!"},
      {dialog->leMeno, "Setup ", "Prihlasovacie meno nesmie začínať ani končiť medzerou!"},
      {dialog->leMeno, "日本", "Prihlasovacie meno obsahuje znaky, ktoré Windows-1250 nepozná!"},
      {dialog->leSN, "SN ",
       "Výrobné číslo dátového zariadenia nesmie začínať ani končiť medzerou!"},
      {dialog->lePuk, "12\t4", "ID nesmie obsahovať riadiace znaky!"},
  };
  for (const auto& c : cases) {
    c.edit->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(Cp1250ToUtf8(ErrorShown()), c.message) << c.typed;
    EXPECT_EQ(dialog->List().Selected()->Login, "alfa") << c.typed;
    c.edit->clear();
  }
  // The password field: a blank at its end is refused as well.
  dialog->peHeslo->SetPassword("heslo ");
  EXPECT_EQ(Cp1250ToUtf8(ErrorShown()), "Heslo nesmie začínať ani končiť medzerou!");
  EXPECT_EQ(dialog->List().Selected()->Pass, "");
  dialog->peHeslo->SetPassword("heslo");
  dialog->leMeno->setText(QStringLiteral("alfa b"));
  EXPECT_EQ(ErrorShown(), "");
  EXPECT_EQ(dialog->List().Selected()->Login, "alfa b");
  EXPECT_EQ(dialog->List().Selected()->Pass, "heslo");
}

// Clicks the button of that text in the next message box, and notes the box's text.
class TMessageBoxAnswer : public QObject {
 public:
  explicit TMessageBoxAnswer(QString button) : button_(std::move(button)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      Text = box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button_) {
          timer_.stop();
          b->click();
        }
    });
    timer_.start(10);
  }
  QString Text;

 private:
  QString button_;
  QTimer timer_;
};

TEST_F(KontaDialog, ADamagedFileIsSaidAndReplacedOnlyWhenTheUserAgrees) {
  ASSERT_TRUE(SaveAccounts(file, {Konto("alfa")}, std::nullopt));
  ASSERT_TRUE(SaveAccounts(file, {Konto("alfa"), Konto("beta")}, std::nullopt));
  std::string bytes = ReadFile(file);
  bytes[bytes.size() - 5] = static_cast<char>(bytes[bytes.size() - 5] ^ 1);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  Open();
  const std::string recovered =
      "Nastavenia sú poškodené, kontá sú zo zálohy spred posledného uloženia.";
  ASSERT_EQ(reports.size(), 1u);  // said in the window's log too
  EXPECT_EQ(Cp1250ToUtf8(reports[0]), recovered);
  EXPECT_EQ(Cp1250ToUtf8(ErrorShown()), recovered);
  EXPECT_EQ(Rows(), std::vector<std::string>{"alfa"});  // from the backup

  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  {
    TMessageBoxAnswer no(QString::fromUtf8("Neukladať"));
    QTest::mouseClick(dialog->bUlozit, Qt::LeftButton);
    EXPECT_TRUE(no.Text.startsWith(QString::fromUtf8(recovered.c_str()))) << no.Text.toStdString();
  }
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(ReadFile(file), bytes);
  {
    TMessageBoxAnswer yes(QString::fromUtf8("Nahradiť"));
    QTest::mouseClick(dialog->bUlozit, Qt::LeftButton);
  }
  EXPECT_FALSE(dialog->isVisible());
  const TAccountsFile stored = LoadAccounts(file);
  EXPECT_EQ(stored.Load.State, TSettingsState::Sound);
  EXPECT_EQ(stored.Accounts.size(), 2u);
  EXPECT_EQ(Logins(cbList), (std::vector<std::string>{"<nové konto 1>"_w.data(), "alfa"}));
}

TEST_F(KontaDialog, AFailedSaveIsSaidAndTheDialogStaysOpen) {
  file = dir.filePath(QStringLiteral("missing/settings.dat")).toStdString();
  Open();
  EXPECT_TRUE(reports.empty());
  QTest::mouseClick(dialog->bPridat, Qt::LeftButton);
  TMessageBoxAnswer ok(QStringLiteral("OK"));
  QTest::mouseClick(dialog->bUlozit, Qt::LeftButton);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ok.Text.toStdString(), Cp1250ToUtf8(reports[0]));
  EXPECT_TRUE(
      ok.Text.startsWith(QString::fromUtf8("Kontá sa nepodarilo uložiť: cannot create"
                                           " a file in ")))
      << ok.Text.toStdString();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->List().Count(), 1);  // nothing lost: the user may try again or cancel
  EXPECT_TRUE(cbList.Empty());
}

// The dialog is made when it is first opened, after the user may have chosen another
// account in the window: showing it reads the file for itself and leaves that choice alone.
TEST_F(KontaDialog, ShowingLeavesTheWindowsChoiceAlone) {
  Open({Konto("anna"), Konto("boris")}, "BORIS");
  EXPECT_EQ(cbList.SelectedText(), "boris");
  dialog->hide();
  cbList.SetItemIndex(0);
  dialog->show();
  QApplication::processEvents();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"anna", "boris"}));
  EXPECT_EQ(cbList.SelectedText(), "anna");
  EXPECT_EQ(cbListChanges, 0);
}

}  // namespace
}  // namespace orvena
