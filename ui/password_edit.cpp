#include "ui/password_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "common/text.h"

namespace orvena {

namespace {

// A key with Ctrl or Alt is a command, never typed text. Windows reports AltGr, which types
// characters on many layouts, as Ctrl+Alt.
bool IsCommand(Qt::KeyboardModifiers mods) {
  mods &= Qt::ControlModifier | Qt::AltModifier;
#ifdef Q_OS_WIN
  if (mods == (Qt::ControlModifier | Qt::AltModifier)) return false;
#endif
  return mods != Qt::NoModifier;
}

}  // namespace

bool IsPasteKey(const QKeyEvent& event) {
  const auto mods = event.modifiers();
  return event.matches(QKeySequence::Paste) || event.key() == Qt::Key_Paste ||
         (event.key() == Qt::Key_V && (mods & Qt::ControlModifier)) ||
         (event.key() == Qt::Key_Insert && (mods & Qt::ShiftModifier));
}

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
  setAcceptDrops(true);  // a dropped text is offered as a paste (dropEvent)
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
  if (IsPasteKey(*event)) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText() && !isReadOnly()) emit PasteRequested(data->text());
    event->accept();
    return;
  }
  // Backspace, tab, line feed, return and escape carry no printable text, so they reach
  // the edit control's own handling below, as do caret movement and shortcuts.
  const QString typed = event->text();
  bool printable = !typed.isEmpty();
  for (const QChar c : typed) printable = printable && c.isPrint();
  if (printable && IsCommand(event->modifiers())) {
    // Select-all and the like still work; the key's text is not typed.
    QKeyEvent bare(event->type(), event->key(), event->modifiers(), QString(),
                   event->isAutoRepeat(), static_cast<ushort>(event->count()));
    QLineEdit::keyPressEvent(&bare);
    event->setAccepted(bare.isAccepted());
    return;
  }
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

// The X11 middle-click paste of the selection is offered as a paste; the edit control's own
// would insert it unscrambled.
void TPasswordEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TPasswordEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!isReadOnly() && clipboard->supportsSelection() &&
        rect().contains(event->position().toPoint())) {
      const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
      if (data && data->hasText()) emit PasteRequested(data->text());
    }
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TPasswordEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (!isReadOnly() && event->mimeData()->hasText())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TPasswordEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!isReadOnly() && event->mimeData()->hasText())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TPasswordEdit::dropEvent(QDropEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  // Copied, never moved: the source keeps its text.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit PasteRequested(event->mimeData()->text());
}

}  // namespace orvena
