#include "app/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#ifdef _WIN32
#include <windows.h>
#endif

#include "accounts/accounts_file.h"
#include "app/history_tab.h"
#include "app/qt_ui_thread.h"
#include "common/invoice_format.h"
#include "common/text.h"
#include "session/copy_text.h"
#include "session/session.h"
#include "session/update_check.h"
#include "ui/account_item_delegate.h"
#include "ui/look.h"
#include "ui/pictures.h"

namespace orvena {

namespace {

constexpr int kSpacer = 5;
constexpr int kRowHeight = 24;    // the designed height of the top panel's controls
constexpr int kPageHeight = 350;  // the designed height of the statement pages
// The limit StopWorkers gives to WaitForWorkers, so closing the window can block for up to this
// long.
constexpr auto kWorkerWait = std::chrono::seconds(60);

// Session and account texts are Windows-1250 while Qt's conversion expects UTF-8, hence the two
// steps. Literals written here as QStringLiteral are Unicode already and must not pass through it.
QString W(std::string_view cp1250) {
  return QString::fromStdString(Cp1250ToUtf8(cp1250));
}
// The way back for what the user types: the session gets its input in Windows-1250, the same
// encoding that W reads.
std::string A(const QString& text) {
  return Utf8ToCp1250(text.toStdString());
}

// The gaps are widgets rather than layout spacing so that one can be hidden with the control it
// belongs to, as Bevel3 is with the progress bar.
QWidget* Spacer(QWidget* parent, const char* name) {
  auto* spacer = new QWidget(parent);
  spacer->setObjectName(QString::fromLatin1(name));
  spacer->setFixedHeight(kSpacer);
  return spacer;
}

// A panel as high as its contents and as wide as the window.
void FitHeight(QWidget* panel) {
  panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// At least the designed width, and wide enough for what the widget holds now.
void AtLeast(QWidget* widget, int designedWidth) {
  widget->setMinimumWidth(std::max(designedWidth, widget->minimumSizeHint().width()));
}

// Passing the owner to the layout's constructor installs it there, so the owner deletes it.
// Spacing is 0 because the gaps between panels come from Spacer widgets.
QVBoxLayout* Column(QWidget* owner, int margin) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

TfrMain::TfrMain(TConfig config, std::string settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      config_(std::move(config)),
      settingsFile_(std::move(settingsFile)),
      ui_(std::make_unique<TQtUiThread>()) {
  setObjectName(QStringLiteral("frMain"));
  setWindowTitle(QStringLiteral("Orvena"));
  setWindowIcon(ProgramIcon());
  setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints));
  for (int i = 0; i < kPictureCount; ++i) ilImages_.push_back(ImageListIcon(i));

  netSettings_ = NetSettingsFor(config_);
  TWorkerFactory newWorker = [this] { return std::make_unique<THttpThread>(*ui_, netSettings_); };
  session_ = std::make_unique<TSession>(*this, config_, newWorker);
  updateCheck_ = std::make_unique<TUpdateCheck>(
      newWorker, UpdateFeedUrl(config_),
      [this](std::string_view text, int progress, TLogKind kind) {
        LogMessage(text, progress, kind);
      },
      [this](const TFeed& feed) {
        if (hooks_.ShowNewVersion) hooks_.ShowNewVersion(feed);
      });

  auto* layout = Column(this, kSpacer);
  // The height follows the visible panels; the width is at least what they need, and the
  // user may make the window wider.
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  BuildPanel1();
  Bevel1 = Spacer(this, "Bevel1");
  BuildPanel3();
  layout->addWidget(Panel1);
  layout->addWidget(Bevel1);
  layout->addWidget(Panel3);  // the statements panel goes between them when it is made

  StartTimer = new QTimer(this);
  StartTimer->setObjectName(QStringLiteral("StartTimer"));
  StartTimer->setInterval(100);
  StartTimer->setSingleShot(true);
  connect(StartTimer, &QTimer::timeout, this, &TfrMain::StartTimerTimer);

  TimerCommand = new QTimer(this);
  TimerCommand->setObjectName(QStringLiteral("TimerCommand"));
  TimerCommand->setInterval(10);
  TimerCommand->setSingleShot(true);
  connect(TimerCommand, &QTimer::timeout, this, [this] { session_->TimerCommandTimer(); });

  FormCreate();
}

TfrMain::~TfrMain() {
  // closeEvent does this too, but a window can be destroyed without having been closed. It runs in
  // the destructor's body, while the session, the update check and ui_ all still exist.
  StopWorkers();
#ifdef _WIN32
  if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
#endif
}

void TfrMain::FormCreate() {
#ifdef _WIN32
  // Only marks that an instance runs; a second instance starts all the same.
  mutex_ = CreateMutexW(nullptr, FALSE, L"Orvena");
#endif
  // The form font is set before the fitting calls, because they measure captions and size hints in
  // the font in use.
  UseSegoeFormFont(*this);
  FitPanel1();
  FitToContents();
  setWindowTitle(QStringLiteral("Orvena 1.6.1"));
}

void TfrMain::BuildPanel1() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  FitHeight(Panel1);

  cbList = new QComboBox(Panel1);
  cbList->setObjectName(QStringLiteral("cbList"));
  cbList->setFont(DesignedFont(QStringLiteral("Arial"), kDesignedPoints));
  cbList->setItemDelegate(new TAccountItemDelegate(cbList, cbList));
  cbList->setIconSize(QSize(Scaled(16, this), Scaled(16, this)));
  cbList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Keeps the account list's index equal to the chosen entry, so SelectedAccount follows the
  // user's choice. AccountsChanged blocks this signal while it refills the list.
  connect(cbList, &QComboBox::currentIndexChanged, this,
          [this](int index) { accounts_.SetItemIndex(index); });

  bStiahnut = new QPushButton(QStringLiteral("Stiahnuť výpis"), Panel1);
  bStiahnut->setObjectName(QStringLiteral("bStiahnut"));
  bStiahnut->setEnabled(false);
  // The same button starts and cancels a download. Only its caption changes here; every click goes
  // to the session, which has to know which of the two is meant.
  connect(bStiahnut, &QPushButton::clicked, this, [this] { session_->bStiahnutClick(); });

  bKonta = new QPushButton(QStringLiteral("Upraviť prihlasovacie kontá"), Panel1);
  bKonta->setObjectName(QStringLiteral("bKonta"));
  connect(bKonta, &QPushButton::clicked, this, &TfrMain::bKontaClick);

  bAbout = new QPushButton(QStringLiteral("O programe ..."), Panel1);
  bAbout->setObjectName(QStringLiteral("bAbout"));
  connect(bAbout, &QPushButton::clicked, this, &TfrMain::bAboutClick);

  // The designed places: the list at 6, 5, then the buttons 6 pixels apart, 10 pixels of
  // panel to the right of the last one and 8 below the row.
  auto* row = new QHBoxLayout(Panel1);
  // The frame already takes its own width from the panel's edge, so it comes off each margin to
  // keep the designed places. With a frame 1 pixel wide the margins are 5, 4, 9 and 7.
  const int frame = Panel1->frameWidth();
  row->setContentsMargins(6 - frame, 5 - frame, 10 - frame, 8 - frame);
  row->setSpacing(6);
  row->addWidget(cbList, 1);
  row->addWidget(bStiahnut);
  row->addWidget(bKonta);
  row->addWidget(bAbout);

  setTabOrder(cbList, bStiahnut);
  setTabOrder(bStiahnut, bKonta);
  setTabOrder(bKonta, bAbout);
}

// The designed sizes suit the designed font. In another UI font a button is as wide as its
// longest caption needs (the download button also reads "Zrušiť"), and the row as high as
// its tallest control.
void TfrMain::FitPanel1() {
  FitButton(*bStiahnut, {100, kRowHeight},
            {QStringLiteral("Stiahnuť výpis"), QStringLiteral("Zrušiť")});
  FitButton(*bKonta, {170, kRowHeight});
  FitButton(*bAbout, {101, kRowHeight});
  cbList->setMinimumHeight(std::max(kRowHeight, cbList->sizeHint().height()));
}

void TfrMain::FitToContents() {
  AtLeast(cbList, 275);
  if (!Panel2) return;
  AtLeast(cbContract, 508);
  // A list wider than the screen scrolls sideways instead of pushing the window off it.
  if (QScreen* screen = this->screen()) {
    const int outside = (frameGeometry().width() - width()) + 4 * kSpacer +
                        2 * PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    for (TStatementList* list : {lvVypis, lvRychly, lvFaktury})
      list->SetWidthLimit(screen->availableGeometry().width() - outside);
  }
  AtLeast(PageControl, kClientWidth);
  FitPageHeight();
}

void TfrMain::FitPageHeight() {
  if (!PageControl) return;
  PageControl->setFixedHeight(std::max(kPageHeight, PageControl->minimumSizeHint().height()));
}

QSize TfrMain::sizeHint() const {
  return minimumSizeHint();  // opens fitted to its contents
}

void TfrMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window also grows by itself when rows, tabs or the log panel change, not only under the
  // user's hand, so its place is checked after every resize.
  KeepOnScreen();
}

// A window that grows (downwards, or to the right) is moved back inside the screen's
// available area rather than hanging off its edge.
void TfrMain::KeepOnScreen() {
  // A hidden or minimized window has no place on the screen worth correcting; showEvent sets the
  // first one.
  if (!isVisible() || isMinimized()) return;
  QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  QPoint to = frame.topLeft();
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. In an
  // area from 0 to 1919 a frame 700 wide goes to x = 1220 and ends at 1919.
  if (frame.right() > area.right()) to.setX(area.right() + 1 - frame.width());
  if (frame.bottom() > area.bottom()) to.setY(area.bottom() + 1 - frame.height());
  // The left and top limits are applied last so that they win: a window larger than the screen
  // keeps its title bar and left edge in view and hangs off the other side.
  to.setX(std::max(to.x(), area.left()));
  to.setY(std::max(to.y(), area.top()));
  if (to != frame.topLeft()) move(to);
}

// Both usage lists share these two columns without captions, so rows look the same in either.
TStatementList* TfrMain::MakeUsageList(TStatementView view, QWidget* page) {
  return new TStatementList(
      view, {{QString(), 320, Qt::AlignLeft}, {QString(), 335, Qt::AlignHCenter}}, false, {}, page);
}

// The statements panel stays hidden until a download shows a statement, so it is made when
// the session first operates on it (as a download starts), not with the window: its three
// lists are a good part of the work before the first paint. Made after the rest of the
// window, its controls are moved to their place in the focus order, after the top panel's.
void TfrMain::MakeStatementsPanel() {
  if (Panel2) return;
  BuildPanel2();
  auto* column = static_cast<QBoxLayout*>(layout());
  column->insertWidget(column->indexOf(Bevel1) + 1, Panel2);
  setTabOrder(bAbout, PageControl);
  // As a download leaves them when it starts: its statements show their tabs one by one.
  for (int page = 0; page < PageControl->count(); ++page) PageControl->setTabVisible(page, false);
  FitToContents();
}

void TfrMain::BuildPanel2() {
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  FitHeight(Panel2);
  auto* layout = Column(Panel2, 0);

  PageControl = new QTabWidget(Panel2);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setFixedHeight(kPageHeight);
  PageControl->setIconSize(QSize(Scaled(16, this), Scaled(16, this)));
  // Every shown tab whole: the window is as wide as the tabs need.
  PageControl->setUsesScrollButtons(false);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  miCopy = PopupMenu->addAction(QStringLiteral("Kopírovať všetko"));
  miCopy->setObjectName(QStringLiteral("miCopy"));
  miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  // The shortcut works wherever one of the lists has the focus.
  miCopy->setShortcutContext(Qt::WidgetShortcut);
  connect(miCopy, &QAction::triggered, this, &TfrMain::miCopyClick);

  // tsMinuty: the contract chooser above the usage list.
  tsMinuty = new QWidget;
  tsMinuty->setObjectName(QStringLiteral("tsMinuty"));
  auto* minuty = Column(tsMinuty, kSpacer);
  pContract = new QWidget(tsMinuty);
  pContract->setObjectName(QStringLiteral("pContract"));
  auto* contractRow = new QHBoxLayout(pContract);
  contractRow->setContentsMargins(2, 0, 0, kSpacer);
  lContract = new QLabel(QStringLiteral("Kontrakt:"), pContract);
  lContract->setObjectName(QStringLiteral("lContract"));
  cbContract = new QComboBox(pContract);
  cbContract->setObjectName(QStringLiteral("cbContract"));
  cbContract->setEditable(false);
  cbContract->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  contractRow->addWidget(lContract);
  contractRow->addStretch();
  contractRow->addWidget(cbContract);
  // Stays hidden until the session calls ShowContractPanel(true).
  pContract->hide();
  // Only the user's choice reaches the session; choosing an entry in code does not.
  connect(cbContract, &QComboBox::activated, this, [this] { session_->cbContractChange(); });
  lvVypis = MakeUsageList(TStatementView::Vypis, tsMinuty);
  lvVypis->setObjectName(QStringLiteral("lvVypis"));
  minuty->addWidget(pContract);
  minuty->addWidget(lvVypis);

  tsRychly = new QWidget;
  tsRychly->setObjectName(QStringLiteral("tsRychly"));
  lvRychly = MakeUsageList(TStatementView::Rychly, tsRychly);
  lvRychly->setObjectName(QStringLiteral("lvRychly"));
  Column(tsRychly, kSpacer)->addWidget(lvRychly);

  tsFaktury = new QWidget;
  tsFaktury->setObjectName(QStringLiteral("tsFaktury"));
  std::vector<TStatementList::TColumn> columns;
  // Read by caption index together with widths below. A caption added to InvoiceColumnCaptions
  // needs an entry in both arrays, or the loop reads past their ends.
  const Qt::Alignment alignments[] = {Qt::AlignLeft,    Qt::AlignRight,   Qt::AlignRight,
                                      Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter};
  // They add up to 655, the same as the usage lists' 320 + 335, so the three lists have one
  // designed width.
  const int widths[] = {135, 130, 130, 85, 85, 90};
  for (std::size_t i = 0; i < InvoiceColumnCaptions().size(); ++i)
    columns.push_back({W(InvoiceColumnCaptions()[i]), widths[i], alignments[i]});
  lvFaktury =
      new TStatementList(TStatementView::Faktury, columns, true,
                         W(FormatAmount("0", true, TNumberFormat::FromLocale())), tsFaktury);
  lvFaktury->setObjectName(QStringLiteral("lvFaktury"));
  Label1 = new QLabel(QStringLiteral("Konverzný kurz: 1€ = 30,1260 Sk"), tsFaktury);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* faktury = Column(tsFaktury, kSpacer);
  faktury->addWidget(lvFaktury);
  faktury->addWidget(Label1);

  for (TStatementList* list : {lvVypis, lvRychly, lvFaktury}) {
    // A widget shortcut works only in widgets that hold the action, so the one shared action is
    // added to each list.
    list->addAction(miCopy);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) {
      // The requested position of a scroll area is relative to its viewport, so it is mapped from
      // there; mapped from the list itself, the menu would be off by the header and frame.
      PopupMenu->popup(list->viewport()->mapToGlobal(pos));
    });
  }

  // The order of these three calls fixes the page numbers 0, 1 and 2 that PageOf and miCopyClick
  // rely on. The history tab must come after them.
  PageControl->addTab(tsMinuty, ilImages_[piUsageTab], W(TabCaption(TStatementView::Vypis)));
  PageControl->addTab(tsRychly, ilImages_[piFastTab], W(TabCaption(TStatementView::Rychly)));
  PageControl->addTab(tsFaktury, ilImages_[piInvoicesTab], W(TabCaption(TStatementView::Faktury)));
  tsHistoria = new THistoryTab(*this, config_);  // hidden until there is history to show
  PageControl->setCurrentIndex(0);

  Bevel2 = Spacer(Panel2, "Bevel2");
  layout->addWidget(PageControl);
  layout->addWidget(Bevel2);
  Panel2->hide();
}

void TfrMain::BuildPanel3() {
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  FitHeight(Panel3);
  auto* layout = Column(Panel3, 0);
  cbLog = new TActivityLog(ilImages_, Panel3);
  cbLog->setObjectName(QStringLiteral("cbLog"));
  cbLog->setFixedHeight(std::max(24, cbLog->sizeHint().height()));
  Bevel3 = Spacer(Panel3, "Bevel3");
  Bevel3->hide();
  ProgressBar = new QProgressBar(Panel3);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedHeight(15);
  // Matches the progress values of LogMessage, where 100 means finished and -1 means no change.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  layout->addWidget(cbLog);
  layout->addWidget(Bevel3);
  layout->addWidget(ProgressBar);
}

void TfrMain::AccountsChanged() {
  // Clearing the list and adding its first entry both change the current index. Unblocked, those
  // signals would write -1 and then 0 into accounts_ and lose the selection that is restored
  // below.
  const QSignalBlocker block(cbList);
  cbList->clear();
  for (const TKonto& konto : accounts_.Items())
    cbList->addItem(ilImages_[piAccount], W(konto.Login));
  cbList->setCurrentIndex(accounts_.ItemIndex());
  bStiahnut->setEnabled(!accounts_.Empty());
  FitToContents();
}

const TKonto* TfrMain::SelectedAccount() const {
  return accounts_.Selected();
}

// Progress -1 leaves the bar alone; 100 also ends the busy state, so a session that never logs 100
// would leave the account controls locked. The entry is appended and painted first, because
// EndBusyState then holds the thread.
void TfrMain::LogMessage(std::string_view text, int progress, TLogKind kind) {
  if (progress != -1) {
    ProgressBar->setValue(progress);
    ProgressBar->repaint();  // shown now, even if the caller keeps the thread busy
  }
  cbLog->Append(LogEntryText(QDateTime::currentDateTime(), W(text)), kind);
  cbLog->repaint();
  if (progress == 100) EndBusyState();
}

// Undoes EnterBusyState except for the statements panel and its tabs, which the session shows
// itself. The pause blocks the UI thread, so no click or timer is handled during it.
void TfrMain::EndBusyState() {
  QThread::msleep(500);  // the finished bar stays in sight for a moment
  ProgressBar->hide();
  Bevel3->hide();
  bKonta->setEnabled(true);
  bAbout->setEnabled(true);
  bStiahnut->setText(QStringLiteral("Stiahnuť výpis"));
  cbList->setEnabled(true);
}

void TfrMain::EnterBusyState() {
  Bevel3->show();
  cbList->setEnabled(false);
  bStiahnut->setText(QStringLiteral("Zrušiť"));
  bKonta->setEnabled(false);
  bAbout->setEnabled(false);
  ProgressBar->show();
  if (!Panel2) return;
  Panel2->hide();
  for (int page = 0; page < PageControl->count(); ++page) PageControl->setTabVisible(page, false);
}

void TfrMain::ShowStatementsPanel() {
  MakeStatementsPanel();
  FitToContents();
  Panel2->show();
}

// The numbers are the order of the addTab calls in BuildPanel2. The last return is reached only by
// a value outside the enumeration.
int TfrMain::PageOf(TStatementView view) const {
  switch (view) {
    case TStatementView::Vypis:
      return 0;
    case TStatementView::Rychly:
      return 1;
    case TStatementView::Faktury:
      return 2;
  }
  return 0;
}

// ClearView and AppendRow use the result unchecked, so a new view needs its own case here.
TStatementList* TfrMain::ListOf(TStatementView view) const {
  switch (view) {
    case TStatementView::Vypis:
      return lvVypis;
    case TStatementView::Rychly:
      return lvRychly;
    case TStatementView::Faktury:
      return lvFaktury;
  }
  return nullptr;
}

void TfrMain::ShowTab(TStatementView view) {
  MakeStatementsPanel();
  const int page = PageOf(view);
  PageControl->setTabVisible(page, true);
  FitToContents();
  // A hidden page must not stay the active one once a tab can be shown instead.
  if (!PageControl->isTabVisible(PageControl->currentIndex())) PageControl->setCurrentIndex(page);
}

void TfrMain::ClearView(TStatementView view) {
  MakeStatementsPanel();
  ListOf(view)->Clear();
  FitToContents();
}

void TfrMain::AppendRow(TStatementView view, std::string_view caption,
                        std::span<const std::string_view> subItems) {
  MakeStatementsPanel();
  QStringList texts;
  for (const auto text : subItems) texts << W(text);
  ListOf(view)->AppendRow(W(caption), texts);
  FitToContents();
}

void TfrMain::ClearContracts() {
  MakeStatementsPanel();
  const QSignalBlocker block(cbContract);
  cbContract->clear();
}

int TfrMain::AddContract(std::string_view text) {
  MakeStatementsPanel();
  const QSignalBlocker block(cbContract);
  cbContract->addItem(W(text));
  FitToContents();
  return cbContract->count() - 1;
}

int TfrMain::ChosenContract() const {
  return cbContract ? cbContract->currentIndex() : -1;  // none before the panel is made
}

void TfrMain::ChooseContract(int index) {
  MakeStatementsPanel();
  const QSignalBlocker block(cbContract);
  cbContract->setCurrentIndex(index);
}

void TfrMain::ShowContractPanel(bool visible) {
  MakeStatementsPanel();
  pContract->setVisible(visible);
}

// Blocks the caller until the dialog closes, while timers and other events go on being served.
// Cancelling and accepting an empty field both return an empty string, so the caller cannot tell
// them apart.
std::string TfrMain::InputQuery(std::string_view caption, std::string_view prompt,
                                TInputKind kind) {
  QInputDialog dialog(this);
  dialog.setWindowTitle(W(caption));
  dialog.setLabelText(W(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  // A password is masked as it is typed; the codes are copied from an SMS or a card and
  // stay readable.
  dialog.setTextEchoMode(kind == TInputKind::Password ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(QString());
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Zrušiť"));
  if (dialog.exec() != QDialog::Accepted) return {};
  return A(dialog.textValue());
}

void TfrMain::ShowMessage(std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvena"), W(text), QMessageBox::NoButton,
                  this);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

// Enabling a timer that already runs starts its 10 ms over instead of adding a second tick.
void TfrMain::EnableCommandTimer(bool enabled) {
  if (enabled)
    TimerCommand->start();
  else
    TimerCommand->stop();
}

void TfrMain::StatementsRead(const TDownloadedStatements& statements) {
  MakeStatementsPanel();
  tsHistoria->Read(statements);
}

void TfrMain::StatementsDownloaded(const TDownloadedStatements& statements) {
  MakeStatementsPanel();
  tsHistoria->Downloaded(statements);
}

void TfrMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the window is hidden and shown; centring and the start-up
  // steps must happen only once.
  if (shownOnce_) return;
  shownOnce_ = true;
  // FormShow: centred on its screen the first time, then the start-up timer.
  if (layout()) layout()->activate();
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  StartTimer->start();
}

void TfrMain::StartTimerTimer() {
  StartTimer->stop();
  // With no account there is nothing to download, so the accounts dialog opens by itself. If it is
  // modal, as the hook promises, the update check waits until it closes.
  if (cbList->count() == 0 && hooks_.ShowAccountsDialog) hooks_.ShowAccountsDialog();
  if (config_.UpdateCheck) DownLoadNewVersion();  // off in packaged installations
}

void TfrMain::DownLoadNewVersion() {
  updateCheck_->DownLoadNewVersion();
}

void TfrMain::bKontaClick() {
  if (hooks_.ShowAccountsDialog) hooks_.ShowAccountsDialog();
}

void TfrMain::bAboutClick() {
  if (hooks_.ShowAboutBox) hooks_.ShowAboutBox();
}

void TfrMain::miCopyClick() {
  if (!PageControl) return;
  TStatementList* list = nullptr;
  switch (PageControl->currentIndex()) {
    case 0:
      list = lvVypis;
      break;
    case 1:
      list = lvRychly;
      break;
    case 2:
      list = lvFaktury;
      break;
    default:
      return;
  }
  const QString text = list->CopyText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TfrMain::FormClose() {
  // A damaged file is left alone (its state was logged when it was read); a failed write
  // is said before the window goes.
  const TAccountsSave saved = StoreLastUser(settingsFile_, accounts_.SelectedText());
  if (saved.Status == TAccountsSave::TStatus::Failed) ShowMessage(AccountsSaveText(saved));
}

void TfrMain::closeEvent(QCloseEvent* event) {
  // A second close event must not save again or repeat the failure message. Saving comes first, so
  // a message about it appears before the possibly long wait for the workers.
  if (!closed_) {
    closed_ = true;
    FormClose();
    StopWorkers();
  }
  QWidget::closeEvent(event);
}

int TfrMain::LiveWorkers() const {
  return ui_->LiveWorkers();
}

// The timers go first so that they start nothing new, then requests are cancelled, and only then
// is the wait worthwhile. Runs at closing and again in the destructor, so it must stay harmless
// when repeated.
void TfrMain::StopWorkers() {
  TimerCommand->stop();
  StartTimer->stop();
  if (session_) session_->CancelAll();
  if (updateCheck_) updateCheck_->Cancel();
  ui_->WaitForWorkers(kWorkerWait);
}

}  // namespace orvena
