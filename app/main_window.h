// TfrMain: the program's only window. It carries out what the download session asks of its
// front end, shows the activity log and the three statement lists, and opens the dialogs.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/konto_list.h"
#include "app/activity_log.h"
#include "app/statement_views.h"
#include "common/config.h"
#include "net/http_thread.h"
#include "session/session_host.h"
#include "session/update_feed.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace orvena {

class THistoryTab;
class TQtUiThread;
class TSession;
class TUpdateCheck;

inline constexpr int kClientWidth = 680;  // the designed width of the client area

class TfrMain : public QWidget, public TSessionHost {
  Q_OBJECT
 public:
  // The dialogs that the window opens but does not make (the composition root wires them).
  struct THooks {
    std::function<void()> ShowAccountsDialog;               // modal accounts dialog
    std::function<void(const TFeed& feed)> ShowNewVersion;  // modal new-version dialog
    std::function<void()> ShowAboutBox;                     // modal About box
  };

  // config: portal, update server and transport settings; settingsFile: where "LastUser"
  // is stored when the window closes.
  TfrMain(TConfig config, std::string settingsFile, QWidget* parent = nullptr);
  ~TfrMain() override;

  void SetHooks(THooks hooks) { hooks_ = std::move(hooks); }

  // The accounts behind cbList. Whoever changes them calls AccountsChanged, which makes
  // cbList mirror them (items, selection) and enables bStiahnut exactly when there are any.
  TKontoList& Accounts() { return accounts_; }
  void AccountsChanged();

  // The statement pages keep their designed height unless a page needs more (the History
  // tab's charts in a larger font).
  void FitPageHeight();

  // The image list: picture k for log kind k, the three tabs and the account items.
  const std::vector<QIcon>& ilImages() const { return ilImages_; }

  // TSessionHost.
  const TKonto* SelectedAccount() const override;
  void LogMessage(std::string_view text, int progress, TLogKind kind) override;
  void EnterBusyState() override;
  void ShowStatementsPanel() override;
  void ShowTab(TStatementView view) override;
  void ClearView(TStatementView view) override;
  void AppendRow(TStatementView view, std::string_view caption,
                 std::span<const std::string_view> subItems) override;
  void ClearContracts() override;
  int AddContract(std::string_view text) override;
  int ChosenContract() const override;
  void ChooseContract(int index) override;
  void ShowContractPanel(bool visible) override;
  std::string InputQuery(std::string_view caption, std::string_view prompt,
                         TInputKind kind) override;
  void ShowMessage(std::string_view text) override;
  void EnableCommandTimer(bool enabled) override;
  void StatementsRead(const TDownloadedStatements& statements) override;
  void StatementsDownloaded(const TDownloadedStatements& statements) override;

  // Handlers.
  void StartTimerTimer();
  void DownLoadNewVersion();
  void bKontaClick();
  void bAboutClick();
  void miCopyClick();
  void FormClose();

  // The statements panel (Panel2) is made by the session's first operation on it, or here by
  // whoever looks at its controls before that; it is hidden until a download shows it.
  void MakeStatementsPanel();

  // The list and tab of a statement; no list before the statements panel is made.
  TStatementList* ListOf(TStatementView view) const;
  int PageOf(TStatementView view) const;

  TSession& Session() { return *session_; }
  TUpdateCheck& UpdateCheck() { return *updateCheck_; }
  // Any request worker of the window still running.
  int LiveWorkers() const;

  // Controls, named as the window's design names them. Panel2 and what it holds, with
  // PopupMenu and miCopy, are null until the session first operates on the statements.
  QFrame* Panel1 = nullptr;
  QComboBox* cbList = nullptr;
  QPushButton* bStiahnut = nullptr;
  QPushButton* bKonta = nullptr;
  QPushButton* bAbout = nullptr;
  QWidget* Bevel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* tsMinuty = nullptr;
  QWidget* tsRychly = nullptr;
  QWidget* tsFaktury = nullptr;
  THistoryTab* tsHistoria = nullptr;
  QWidget* pContract = nullptr;
  QLabel* lContract = nullptr;
  QComboBox* cbContract = nullptr;
  TStatementList* lvVypis = nullptr;
  TStatementList* lvRychly = nullptr;
  TStatementList* lvFaktury = nullptr;
  QLabel* Label1 = nullptr;
  QWidget* Bevel2 = nullptr;
  QWidget* Panel3 = nullptr;
  TActivityLog* cbLog = nullptr;
  QWidget* Bevel3 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTimer* StartTimer = nullptr;
  QTimer* TimerCommand = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* miCopy = nullptr;

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void BuildPanel1();
  void FitPanel1();
  // Widens what must show more text (lists, choosers, tabs) after their contents changed.
  void FitToContents();
  void KeepOnScreen();
  void BuildPanel2();
  void BuildPanel3();
  TStatementList* MakeUsageList(TStatementView view, QWidget* page);
  void EndBusyState();
  // Cancels every request in flight and waits for the workers, serving their hand-overs,
  // so that no done-handler runs into a window that is gone.
  void StopWorkers();

  TConfig config_;
  std::string settingsFile_;
  THooks hooks_;
  std::vector<QIcon> ilImages_;
  TKontoList accounts_;
  bool shownOnce_ = false;
  bool closed_ = false;
  void* mutex_ = nullptr;  // the named instance marker (Windows only)

  // Declared before the session and the update check, which use it until they are gone.
  std::unique_ptr<TQtUiThread> ui_;
  TNetSettings netSettings_;
  std::unique_ptr<TSession> session_;
  std::unique_ptr<TUpdateCheck> updateCheck_;
};

}  // namespace orvena
