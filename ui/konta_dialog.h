// TfrKonta: the modal dialog in which the user adds, edits and deletes the stored accounts.
// The list and validation rules live in accounts/; the dialog mirrors its working list
// (lbList) and writes every accepted field change into the selected record.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/konto.h"
#include "accounts/konto_list.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvena {

class TPasswordEdit;

class TfrKonta : public QDialog {
  Q_OBJECT

 public:
  // settingsFile: the accounts' "settings.dat", read each time the dialog is shown.
  // cbList: the main window's account list, rebuilt when the dialog saves; cbListChanged
  // runs after that so that the window mirrors the list and enables its download button
  // when the list has items. The start-up fill of the list is LoadStartupAccounts.
  TfrKonta(QWidget* parent, std::string settingsFile, TKontoList& cbList,
           std::function<void()> cbListChanged);

  // The handlers, public so that the window and the tests can drive them.
  void FormShow();
  void lbListClick();
  void bPridatClick();
  void bZmazatClick();
  void UpdateListCount(bool hasItems);
  void cbOrvenaClick();
  void cbRychlyClick();
  void cbNoWebPIDClick();
  void KontoChange();
  bool peHesloKeyDown(QKeyEvent* event);  // true when the key was consumed
  void PastePassword(const QString& text);
  void bUlozitClick();

  // Where the dialog reports what went wrong with the settings file (Windows-1250): a
  // file that could not be read or was damaged when the dialog was shown, a save that
  // failed.
  void SetReport(std::function<void(std::string_view text)> report);
  // How the settings file was found when the dialog last read it.
  const TSettingsLoad& LoadState() const { return loadState_; }

  bool Ready() const { return ready_; }
  // The working list, as lbList shows it.
  const TKontoList& List() const { return list_; }

  QPushButton* bPridat;
  QPushButton* bZmazat;
  QListWidget* lbList;
  QGroupBox* gbKonto;
  QLabel* pBezKonta;
  QLabel* leMenoLabel;
  QLineEdit* leMeno;
  QLabel* Label1;
  TPasswordEdit* peHeslo;
  QCheckBox* cbOrvena;
  QCheckBox* cbFaktury;
  QLabel* lePukLabel;
  QLineEdit* lePuk;
  QLabel* leWebPIDLabel;
  QLineEdit* leWebPID;
  QCheckBox* cbNoWebPID;
  QCheckBox* cbRychly;
  QLabel* leSNLabel;
  QLineEdit* leSN;
  QLabel* lError;
  QPushButton* bUlozit;
  QPushButton* bZrusit;

 signals:
  // The accounts were written and the main window's list rebuilt.
  void Saved();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildControls();
  // lbList's items from the working list, and its selection.
  void MirrorList();
  void ApplyFieldRules();
  TKonto Fields() const;
  void ShowError(std::string_view message);
  // The password from the program (a stored one or the clipboard), whatever its length.
  void SetPassword(const std::string& password);
  // The save with the user's word where the file on disk is damaged or unreadable; false
  // when nothing was saved (the dialog then stays open).
  bool Save();

  std::string settingsFile_;
  TKontoList& cbList_;
  std::function<void()> cbListChanged_;
  std::function<void(std::string_view)> report_;
  TSettingsLoad loadState_;
  TKontoList list_;
  bool ready_ = false;
};

}  // namespace orvena
