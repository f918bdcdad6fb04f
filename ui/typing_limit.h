// A character limit that applies to typing only, as the dialog's fields need it: a longer
// text set by the program (a stored login or code) is shown and kept whole, and the user
// can still shorten it. QLineEdit's own maxLength would cut such a text when it is set.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace orvena {

class TTypingLimit : public QValidator {
 public:
  TTypingLimit(QLineEdit& edit, int limit)
      : QValidator(&edit), limit_(limit), length_(edit.text().size()) {
    // The field's text is already the edited one while it is validated; remember the
    // length of the last text that stood.
    connect(&edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { length_ = text.size(); });
  }

  State validate(QString& input, int& /*pos*/) const override {
    const bool grows = input.size() > length_;
    return grows && input.size() > limit_ ? Invalid : Acceptable;
  }

  int Limit() const { return limit_; }
  // The program is about to set a text of this length; it must stand, whatever its length,
  // or the field would count as invalid and stop refusing typed characters afterwards.
  void Expect(qsizetype length) const { length_ = length; }

 private:
  int limit_;
  mutable qsizetype length_;  // a note about the field, not part of the rule
};

// Puts the limit on the field; the field owns it.
inline void SetTypingLimit(QLineEdit& edit, int limit) {
  edit.setValidator(new TTypingLimit(edit, limit));
}

// Call before the program sets a text of `length` characters into a limited field.
inline void ExpectProgramText(QLineEdit& edit, qsizetype length) {
  if (auto* limit = dynamic_cast<const TTypingLimit*>(edit.validator())) limit->Expect(length);
}

inline void SetProgramText(QLineEdit& edit, const QString& text) {
  ExpectProgramText(edit, text.size());
  edit.setText(text);
}

}  // namespace orvena
