// The password field: shows one "*" per character and never holds the password in plain
// form. Its text is the password with every Windows-1250 byte XORed with XorKey; only
// Password() gives the plain text back.
#pragma once

#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <string>
#include <string_view>

namespace orvena {

// The default key. No one-byte key keeps every printable Windows-1250 character printable
// (DEL and the five unassigned bytes always have printable partners), so this is the one
// that turns no letter, digit or Windows-1250 letter with a diacritic into a control code;
// only "~", "€", "‚", "‰", "‘" and "™" do, and those are still held and read back exactly.
inline constexpr unsigned char kDefaultXorKey = 0x01;

// Whether the key pastes: any key the platform binds to paste (Ctrl+V, Shift+Insert, F18
// on X11), the Paste key, and Ctrl+V or Shift+Insert with further modifiers.
bool IsPasteKey(const QKeyEvent& event);

class TPasswordEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPasswordEdit(QWidget* parent = nullptr);

  // The plain password, Windows-1250.
  std::string Password() const;
  // Replaces the whole text; textChanged fires when that changes the text.
  void SetPassword(std::string_view password);

  unsigned char XorKey() const { return xorKey_; }
  // Re-scrambles the current text, so Password() stays the same.
  void SetXorKey(unsigned char key);

  // One byte scrambled with `key`, and the character the field holds for it.
  static char Scramble(char byte, unsigned char key) {
    return static_cast<char>(static_cast<unsigned char>(byte) ^ key);
  }
  static QChar ByteToChar(char byte);
  static char CharToByte(QChar c);  // "?" for a character outside Windows-1250

 signals:
  // The user pastes `text`: a paste key, a middle click (the X11 selection) or a dropped
  // text. The field never inserts it itself, as it would land unscrambled; whoever owns the
  // field sets the password from it.
  void PasteRequested(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Inserts typed text scrambled, at the caret, replacing the selection.
  void InsertTyped(const QString& typed);
  QString ScrambledText(std::string_view bytes) const;

  unsigned char xorKey_ = kDefaultXorKey;
};

}  // namespace orvena
