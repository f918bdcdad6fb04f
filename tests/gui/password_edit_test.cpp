#include "ui/password_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>
#include <set>
#include <string>

#include "common/text.h"

namespace orvena {
namespace {

// One key press as the keyboard delivers it: the key and the text it produces.
bool Press(QWidget& w, int key, const QString& text, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(&w, &event);
  return event.isAccepted();
}

void Type(QWidget& w, const QString& text) {
  for (const QChar c : text) Press(w, Qt::Key_unknown, QString(c));
}

class PasswordEdit : public testing::Test {
 protected:
  void SetUp() override {
    edit = std::make_unique<TPasswordEdit>();
    edit->show();
  }
  std::unique_ptr<TPasswordEdit> edit;
};

TEST_F(PasswordEdit, TypedTextIsHeldScrambledAndShownMasked) {
  Type(*edit, QString::fromUtf8("Heslo~7 šŤ€"));
  EXPECT_EQ(edit->Password(), "Heslo~7 šŤ€"_w);
  EXPECT_EQ(edit->displayText(), QString(11, QLatin1Char('*')));
  EXPECT_NE(edit->text(), QString::fromUtf8("Heslo~7 šŤ€"));
  EXPECT_EQ(edit->text().size(), 11);

  Press(*edit, Qt::Key_Backspace, QStringLiteral("\b"));
  EXPECT_EQ(edit->Password(), "Heslo~7 šŤ"_w);
}

TEST_F(PasswordEdit, TypingReplacesTheSelectionAndKeepsTheLimit) {
  edit->setMaxLength(15);
  Type(*edit, QStringLiteral("abcdefghijklmnopqrst"));
  EXPECT_EQ(edit->Password(), "abcdefghijklmno");
  edit->setSelection(2, 3);
  Type(*edit, QStringLiteral("X"));
  EXPECT_EQ(edit->Password(), "abXfghijklmno");
}

TEST_F(PasswordEdit, CharactersOutsideTheCodePageAreNotInserted) {
  Type(*edit, QString::fromUtf8("a中b"));
  EXPECT_EQ(edit->Password(), "ab");
}

// Every printable Windows-1250 character can be typed and read back; with the chosen key
// its scrambled form is printable too, except for the few that no one-byte key can save.
TEST_F(PasswordEdit, EveryPrintableCharacterTypesAndStaysPrintable) {
  // Named first: clang 14 crashes printing a temporary made from a "..."_w literal.
  constexpr std::string_view kScrambledToControl = "€‚‰‘™"_w;
  const std::string noPrintablePartner = "~" + std::string(kScrambledToControl);
  std::set<std::string> turnedControl;
  int accepted = 0;
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const QChar c = TPasswordEdit::ByteToChar(byte[0]);
    if (c.category() == QChar::Other_Control || !c.isPrint()) continue;
    ++accepted;
    edit->clear();
    Type(*edit, QString(c));
    EXPECT_EQ(edit->Password(), byte) << "byte " << b;
    const QChar held = edit->text().at(0);
    if (held.category() == QChar::Other_Control) turnedControl.insert(byte);
    for (const char passedOn : {'\b', '\t', '\n', '\r', '\x1b'})
      EXPECT_NE(held.unicode(), passedOn) << "byte " << b;
  }
  EXPECT_GT(accepted, 210);
  std::set<std::string> expected;
  for (const char c : noPrintablePartner) expected.insert(std::string(1, c));
  EXPECT_EQ(turnedControl, expected);
}

struct TControlKey {
  const char* Label;
  int Key;
  const char* Text;
  Qt::KeyboardModifiers Mods;
  bool ReachesDialog;  // left unaccepted, so the dialog acts on it
};

class PasswordEditControlKey : public PasswordEdit,
                               public testing::WithParamInterface<TControlKey> {};

TEST_P(PasswordEditControlKey, InsertsNothing) {
  const TControlKey& k = GetParam();
  Type(*edit, QStringLiteral("pw"));
  QSignalSpy returns(edit.get(), &QLineEdit::returnPressed);
  const bool accepted = Press(*edit, k.Key, QString::fromLatin1(k.Text), k.Mods);
  EXPECT_EQ(edit->Password(), "pw");
  EXPECT_EQ(!accepted, k.ReachesDialog);
  if (k.Key == Qt::Key_Return) {
    EXPECT_EQ(returns.count(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PasswordEditControlKey,
    testing::Values(TControlKey{"Tab", Qt::Key_Tab, "\t", Qt::NoModifier, true},
                    TControlKey{"Return", Qt::Key_Return, "\r", Qt::NoModifier, true},
                    TControlKey{"LineFeed", Qt::Key_Return, "\n", Qt::ControlModifier, true},
                    TControlKey{"Escape", Qt::Key_Escape, "\x1b", Qt::NoModifier, true}),
    [](const auto& info) { return std::string(info.param.Label); });

// Keys with Ctrl or Alt are commands: their text is not typed, while select-all still works.
TEST_F(PasswordEdit, KeysWithCtrlOrAltInsertNothing) {
  Type(*edit, QStringLiteral("pw"));
  const struct {
    int key;
    const char* text;
    Qt::KeyboardModifiers mods;
  } keys[] = {
      {Qt::Key_1, "1", Qt::ControlModifier},
      {Qt::Key_1, "1", Qt::AltModifier},
      {Qt::Key_X, "x", Qt::AltModifier},
      {Qt::Key_A, "A", Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_Q, "q", Qt::AltModifier | Qt::ShiftModifier},
  };
  for (const auto& k : keys) {
    Press(*edit, k.key, QString::fromLatin1(k.text), k.mods);
    EXPECT_EQ(edit->Password(), "pw") << k.text << " " << k.mods.toInt();
  }
  edit->deselect();
  Press(*edit, Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
  EXPECT_EQ(edit->selectionLength(), 2);
  EXPECT_EQ(edit->Password(), "pw");
}

// Every way of pasting is handed to the field's owner as a request, and nothing is inserted:
// each key the platform binds to paste and the Paste key, a middle click where the platform
// has a selection, and a dropped text.
TEST_F(PasswordEdit, EveryPastePathIsARequestAndInsertsNothing) {
  QSignalSpy requests(edit.get(), &TPasswordEdit::PasteRequested);
  Type(*edit, QStringLiteral("pw"));
  QApplication::clipboard()->setText(QStringLiteral("schránka"));

  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Paste);
  keys << QKeySequence(Qt::Key_Paste) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V);
  for (const QKeySequence& key : keys) {
    requests.clear();
    const QKeyCombination combination = key[0];
    Press(*edit, combination.key(), QString(), combination.keyboardModifiers());
    ASSERT_EQ(requests.count(), 1) << key.toString().toStdString();
    EXPECT_EQ(requests.at(0).at(0).toString(), QString::fromUtf8("schránka"));
    EXPECT_EQ(edit->Password(), "pw") << key.toString().toStdString();
  }

  requests.clear();
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection())
    clipboard->setText(QStringLiteral("výber"), QClipboard::Selection);
  QTest::mouseClick(edit.get(), Qt::MiddleButton, {}, QPoint(5, 5));
  if (clipboard->supportsSelection()) {
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QString::fromUtf8("výber"));
  } else {
    EXPECT_EQ(requests.count(), 0);
  }
  EXPECT_EQ(edit->Password(), "pw");

  requests.clear();
  QMimeData dropped;
  dropped.setText(QStringLiteral("pretiahnuté"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(edit.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(edit.get(), &drop);
  ASSERT_EQ(requests.count(), 1);
  EXPECT_EQ(requests.at(0).at(0).toString(), QString::fromUtf8("pretiahnuté"));
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  EXPECT_EQ(edit->Password(), "pw");
}

TEST_F(PasswordEdit, PasswordPropertyRoundTripsEveryByte) {
  QSignalSpy changes(edit.get(), &QLineEdit::textChanged);
  std::string all;
  for (int b = 1; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  edit->SetPassword(all);
  EXPECT_EQ(edit->Password(), all);
  EXPECT_EQ(changes.count(), 1);
  edit->SetPassword(all);
  EXPECT_EQ(changes.count(), 1);  // the same text again changes nothing

  edit->SetPassword("");
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(edit->Password(), "");
}

TEST_F(PasswordEdit, ChangingTheKeyKeepsThePassword) {
  edit->SetPassword("Tajné-heslo"_w);
  const QString before = edit->text();
  edit->SetXorKey(0x15);
  EXPECT_EQ(edit->XorKey(), 0x15);
  EXPECT_NE(edit->text(), before);
  EXPECT_EQ(edit->Password(), "Tajné-heslo"_w);
  Type(*edit, QStringLiteral("!"));
  EXPECT_EQ(edit->Password(), "Tajné-heslo!"_w);

  QSignalSpy changes(edit.get(), &QLineEdit::textChanged);
  edit->SetXorKey(0x15);
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(PasswordEdit, RightClickShowsNoMenu) {
  edit->SetPassword("x");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit.get(), &event);
  EXPECT_TRUE(event.isAccepted());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->inherits("QMenu"));
}

}  // namespace
}  // namespace orvena
