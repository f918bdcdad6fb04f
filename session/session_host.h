// What the download session asks of its front end: the window operations, the two modal
// dialogs and the command timer. The main window implements it; orvena-cli and the tests
// provide their own. Every text is Windows-1250; every call comes in the user-interface thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/konto.h"
#include "session/statements.h"

namespace orvena {

// The kind of a log entry; also the index of its picture.
enum TLogKind : int { lkInfo = 0, lkSuccess = 1, lkError = 2, lkWarning = 3 };

// The three statements: list view and tab of each.
enum class TStatementView {
  Vypis,    // lvVypis on tsMinuty ("Minúty, SMS/MMS a Dáta")
  Faktury,  // lvFaktury on tsFaktury ("Faktúry")
  Rychly,   // lvRychly on tsRychly ("Rýchly internet")
};

// What an input dialog asks for: a password is masked as it is typed; a code is shown.
enum class TInputKind { Code, Password };

class TSessionHost {
 public:
  virtual ~TSessionHost() = default;

  // The account of the selected item of cbList; nullptr when none is selected.
  virtual const TKonto* SelectedAccount() const = 0;

  // Appends a time-stamped entry to the activity log. Progress -1 leaves the bar alone,
  // 0..100 sets it; 100 also ends the busy state before this returns.
  virtual void LogMessage(std::string_view text, int progress, TLogKind kind) = 0;

  // Busy state: Bevel3 shown, cbList disabled, bStiahnut reads "Zrušiť", bKonta and bAbout
  // disabled, ProgressBar shown, Panel2 hidden, the three tabs hidden. LogMessage with
  // progress 100 leaves it.
  virtual void EnterBusyState() = 0;

  virtual void ShowStatementsPanel() = 0;         // Panel2
  virtual void ShowTab(TStatementView view) = 0;  // tsMinuty, tsFaktury or tsRychly
  virtual void ClearView(TStatementView view) = 0;
  virtual void AppendRow(TStatementView view, std::string_view caption,
                         std::span<const std::string_view> subItems) = 0;

  // The contract chooser cbContract and its panel pContract.
  virtual void ClearContracts() = 0;
  virtual int AddContract(std::string_view text) = 0;  // returns the new entry's index
  virtual int ChosenContract() const = 0;              // -1 when none is chosen
  virtual void ChooseContract(int index) = 0;          // raises no change event
  virtual void ShowContractPanel(bool visible) = 0;

  // The modal input dialog (empty preset): the text entered, or empty when cancelled.
  virtual std::string InputQuery(std::string_view caption, std::string_view prompt,
                                 TInputKind kind) = 0;
  // The modal message box with one OK button.
  virtual void ShowMessage(std::string_view text) = 0;

  // Only the sign-out is left of a session that read at least one statement: what it read,
  // for a front end that starts keeping it while the sign-out runs. StatementsDownloaded
  // follows with the same statements.
  virtual void StatementsRead(const TDownloadedStatements& /*statements*/) {}

  // A session that read at least one statement has ended (its last log entry is written):
  // what it read, for the front end to keep. Requests of the session are over by then.
  virtual void StatementsDownloaded(const TDownloadedStatements& /*statements*/) {}

  // The one-shot 10 ms command timer. When it fires, the host calls
  // TSession::TimerCommandTimer.
  virtual void EnableCommandTimer(bool enabled) = 0;
};

}  // namespace orvena
