#include "ui/password_edit.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/text.h"

namespace orvena {

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
  // A dropped text would land unscrambled.
  setAcceptDrops(false);
}

QChar TPasswordEdit::ByteToChar(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  if (b < 0x80) return QChar(b);
  const char32_t cp = cp1250_detail::kHigh[b - 0x80];
  // Bytes that Windows-1250 leaves unassigned are held as the code points of the same value.
  return QChar(static_cast<char16_t>(cp != 0 ? cp : b));
}

char TPasswordEdit::CharToByte(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return static_cast<char>(u);
  if (u < 0x100 && cp1250_detail::kHigh[u - 0x80] == 0) return static_cast<char>(u);
  const auto byte = cp1250_detail::ByteOf(u);
  return byte ? static_cast<char>(*byte) : '?';
}

QString TPasswordEdit::ScrambledText(std::string_view bytes) const {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char b : bytes) text.append(ByteToChar(Scramble(b, xorKey_)));
  return text;
}

std::string TPasswordEdit::Password() const {
  const QString held = text();
  std::string password;
  password.reserve(static_cast<std::size_t>(held.size()));
  for (const QChar c : held) password.push_back(Scramble(CharToByte(c), xorKey_));
  return password;
}

void TPasswordEdit::SetPassword(std::string_view password) {
  setText(ScrambledText(password));
}

void TPasswordEdit::SetXorKey(unsigned char key) {
  if (key == xorKey_) return;
  const std::string password = Password();
  const int caret = cursorPosition();
  xorKey_ = key;
  setText(ScrambledText(password));
  setCursorPosition(caret);
}

void TPasswordEdit::InsertTyped(const QString& typed) {
  std::string bytes;
  for (const char32_t cp : typed.toUcs4()) {
    // A character outside Windows-1250 cannot be part of a password.
    if (const auto byte = cp1250_detail::ByteOf(cp)) bytes.push_back(static_cast<char>(*byte));
  }
  if (!bytes.empty()) insert(ScrambledText(bytes));
}

void TPasswordEdit::keyPressEvent(QKeyEvent* event) {
  // Backspace, tab, line feed, return and escape carry no printable text, so they reach
  // the edit control's own handling below, as do caret movement and shortcuts.
  const QString typed = event->text();
  bool printable = !typed.isEmpty();
  for (const QChar c : typed) printable = printable && c.isPrint();
  if (printable && !isReadOnly()) {
    InsertTyped(typed);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TPasswordEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && !isReadOnly()) InsertTyped(event->commitString());
  event->accept();
}

void TPasswordEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();  // no menu, and none from a parent either
}

// The X11 middle-click paste of the selection would insert unscrambled text.
void TPasswordEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TPasswordEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace orvena
