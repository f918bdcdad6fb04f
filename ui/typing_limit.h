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

 private:
  int limit_;
  qsizetype length_;
};

// Puts the limit on the field; the field owns it.
inline void SetTypingLimit(QLineEdit& edit, int limit) {
  edit.setValidator(new TTypingLimit(edit, limit));
}

}  // namespace orvena
