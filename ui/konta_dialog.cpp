#include "ui/konta_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "accounts/accounts_file.h"
#include "accounts/konto_check.h"
#include "common/text.h"
#include "ui/look.h"
#include "ui/password_edit.h"
#include "ui/pictures.h"
#include "ui/typing_limit.h"

namespace orvena {
namespace {

QString Q(std::string_view cp1250) {
  return QString::fromStdString(Cp1250ToUtf8(cp1250));
}
std::string W(const QString& text) {
  return Utf8ToCp1250(text.toStdString());
}

constexpr int kIndent = 13;  // the codes' fields sit under their statement boxes
constexpr int kItemHeight = 18;
constexpr int kPasswordLimit = 15;

// A field at least as wide as designed, and wide enough for its limit in the current font.
QLineEdit* Edit(QWidget* parent, int designedWidth, int limit) {
  auto* edit = new QLineEdit(parent);
  SetTypingLimit(*edit, limit);
  const int needed = edit->fontMetrics().averageCharWidth() * limit + 12;
  edit->setFixedWidth(std::max(designedWidth, needed));
  return edit;
}

QHBoxLayout* Indented(QWidget* widget, QWidget* beside = nullptr) {
  auto* row = new QHBoxLayout;
  row->setSpacing(15);
  row->addSpacing(kIndent);
  row->addWidget(widget);
  if (beside) row->addWidget(beside);
  row->addStretch(1);
  return row;
}

QHBoxLayout* IndentedLabel(QLabel* label) {
  auto* row = new QHBoxLayout;
  row->addSpacing(kIndent);
  row->addWidget(label, 1);
  return row;
}

}  // namespace

TfrKonta::TfrKonta(QWidget* parent, std::string settingsFile, TKontoList& cbList,
                   std::function<void()> cbListChanged)
    : QDialog(parent),
      settingsFile_(std::move(settingsFile)),
      cbList_(cbList),
      cbListChanged_(std::move(cbListChanged)) {
  FormCreate();
}

void TfrKonta::FormCreate() {
  ready_ = false;
  setObjectName(QStringLiteral("frKonta"));
  setWindowTitle(QString::fromUtf8("Prihlasovacie kontá"));
  setWindowIcon(WindowIconFor(parentWidget()));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints));
  UseSegoeFormFont(*this);
  BuildControls();  // the stored accounts are read each time the dialog is shown
}

void TfrKonta::BuildControls() {
  bPridat = new QPushButton(QString::fromUtf8("Pridať nové konto"), this);
  bZmazat = new QPushButton(QString::fromUtf8("Zmazať konto"), this);
  lbList = new QListWidget(this);
  lbList->setIconSize(QSize(Scaled(16, this), Scaled(16, this)));
  lbList->setUniformItemSizes(true);
  lbList->setMinimumSize(171, 247);
  for (QPushButton* b : {bPridat, bZmazat}) FitButton(*b, {171, 24});

  gbKonto = new QGroupBox(QString::fromUtf8("Vlastnosti konta"), this);
  gbKonto->setMinimumSize(257, 315);
  pBezKonta = new QLabel(QString::fromUtf8("Vytvorte nové konto"), this);
  pBezKonta->setAlignment(Qt::AlignCenter);
  pBezKonta->hide();
  // The two take turns in one place; the dialog keeps its size either way.
  for (QWidget* w : {static_cast<QWidget*>(gbKonto), static_cast<QWidget*>(pBezKonta)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }

  leMenoLabel = new QLabel(QString::fromUtf8("Prihlasovacie meno:"), gbKonto);
  leMeno = Edit(gbKonto, 192, 15);
  Label1 = new QLabel(QString::fromUtf8("Heslo:"), gbKonto);
  peHeslo = new TPasswordEdit(gbKonto);
  SetTypingLimit(*peHeslo, kPasswordLimit);
  peHeslo->setFixedWidth(leMeno->width());
  peHeslo->installEventFilter(this);
  // The mouse pastes (middle click, a dropped text) come as requests from the field.
  connect(peHeslo, &TPasswordEdit::PasteRequested, this, &TfrKonta::PastePassword);
  cbOrvena = new QCheckBox(QString::fromUtf8("Stiahnuť výpis \"Orvena\""), gbKonto);
  cbFaktury = new QCheckBox(QString::fromUtf8("Stiahnuť výpis \"Faktúry\""), gbKonto);
  lePukLabel = new QLabel(QString::fromUtf8("ID - posledné 4 čísla PUK kódu:"), gbKonto);
  lePuk = Edit(gbKonto, 78, 4);
  leWebPIDLabel = new QLabel(QString::fromUtf8("webPID - 5 čísel (nemusí byť potrebné):"), gbKonto);
  leWebPID = Edit(gbKonto, 78, 5);
  cbNoWebPID = new QCheckBox(QString::fromUtf8("Nepoužívať webPID"), gbKonto);
  cbRychly = new QCheckBox(QString::fromUtf8("Stiahnuť výpis \"Rýchly internet\""), gbKonto);
  leSNLabel = new QLabel(QString::fromUtf8("Výrobné číslo dátoveho zariadenia:"), gbKonto);
  leSN = Edit(gbKonto, 179, 14);
  for (auto [label, edit] : {std::pair{leMenoLabel, leMeno}, std::pair{lePukLabel, lePuk},
                             std::pair{leWebPIDLabel, leWebPID}, std::pair{leSNLabel, leSN}})
    label->setBuddy(edit);

  lError = new QLabel(this);
  QPalette maroon = lError->palette();
  maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
  lError->setPalette(maroon);
  lError->setWordWrap(true);
  QSizePolicy errorPolicy = lError->sizePolicy();
  errorPolicy.setRetainSizeWhenHidden(true);
  lError->setSizePolicy(errorPolicy);
  lError->setMinimumHeight(lError->fontMetrics().height());
  lError->hide();

  bUlozit = new QPushButton(QString::fromUtf8("Uložiť"), this);
  bUlozit->setDefault(true);
  bUlozit->setEnabled(false);
  bZrusit = new QPushButton(QString::fromUtf8("Zrušiť"), this);
  for (QPushButton* b : {bUlozit, bZrusit}) FitButton(*b, {94, 24});

  // Fields of the group box, top to bottom as designed.
  auto* fields = new QVBoxLayout(gbKonto);
  fields->setContentsMargins(11, 14, 11, 8);
  fields->setSpacing(2);
  fields->addWidget(leMenoLabel);
  fields->addWidget(leMeno);
  fields->addSpacing(4);
  fields->addWidget(Label1);
  fields->addWidget(peHeslo);
  fields->addSpacing(14);
  fields->addWidget(cbOrvena);
  fields->addSpacing(6);
  fields->addWidget(cbFaktury);
  fields->addSpacing(8);
  fields->addLayout(IndentedLabel(lePukLabel));
  fields->addLayout(Indented(lePuk));
  fields->addSpacing(6);
  fields->addLayout(IndentedLabel(leWebPIDLabel));
  fields->addLayout(Indented(leWebPID, cbNoWebPID));
  fields->addSpacing(12);
  fields->addWidget(cbRychly);
  fields->addSpacing(8);
  fields->addLayout(IndentedLabel(leSNLabel));
  fields->addLayout(Indented(leSN));
  fields->addStretch(1);

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  left->addSpacing(6);
  left->addWidget(bPridat);
  left->addWidget(bZmazat);
  left->addSpacing(2);
  left->addWidget(lbList, 1);

  auto* top = new QGridLayout;
  top->setHorizontalSpacing(6);
  top->addLayout(left, 0, 0);
  top->addWidget(gbKonto, 0, 1);
  top->addWidget(pBezKonta, 0, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bUlozit);
  buttons->addWidget(bZrusit);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(4);
  layout->addLayout(top);
  layout->addWidget(lError);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed frame, sized to its contents

  connect(lbList, &QListWidget::currentRowChanged, this, [this](int row) {
    list_.SetItemIndex(row);
    lbListClick();
  });
  connect(bPridat, &QPushButton::clicked, this, &TfrKonta::bPridatClick);
  connect(bZmazat, &QPushButton::clicked, this, &TfrKonta::bZmazatClick);
  connect(cbOrvena, &QCheckBox::clicked, this, &TfrKonta::cbOrvenaClick);
  connect(cbFaktury, &QCheckBox::clicked, this, &TfrKonta::cbOrvenaClick);
  connect(cbRychly, &QCheckBox::clicked, this, &TfrKonta::cbRychlyClick);
  connect(cbNoWebPID, &QCheckBox::clicked, this, &TfrKonta::cbNoWebPIDClick);
  for (QLineEdit* edit : {leMeno, static_cast<QLineEdit*>(peHeslo), lePuk, leWebPID, leSN})
    connect(edit, &QLineEdit::textChanged, this, &TfrKonta::KontoChange);
  connect(bUlozit, &QPushButton::clicked, this, &TfrKonta::bUlozitClick);
  connect(bZrusit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrKonta::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrKonta::done(int result) {
  ready_ = false;  // FormClose
  QDialog::done(result);
}

void TfrKonta::FormShow() {
  ready_ = false;
  lError->hide();
  bUlozit->setEnabled(false);
  SetProgramText(*leMeno, QString());
  SetPassword("");
  SetProgramText(*lePuk, QString());
  list_.Clear();
  loadState_ = LoadList(settingsFile_, list_);
  list_.SetItemIndex(list_.Empty() ? -1 : 0);
  MirrorList();
  if (!list_.Empty()) lbListClick();
  UpdateListCount(!list_.Empty());
  // A damaged or unreadable file is said in the dialog's line and in the window's log.
  if (const std::string problem = SettingsStateText(loadState_); !problem.empty()) {
    ShowError(problem);
    if (report_) report_(problem);
  }
  ready_ = true;
}

void TfrKonta::SetReport(std::function<void(std::string_view text)> report) {
  report_ = std::move(report);
}

void TfrKonta::MirrorList() {
  const QSignalBlocker block(lbList);
  lbList->clear();
  const QIcon icon = ImageListIcon(piAccount);
  const int height = std::max(Scaled(kItemHeight, lbList), lbList->fontMetrics().height() + 4);
  for (const TKonto& konto : list_.Items()) {
    auto* item = new QListWidgetItem(icon, Q(konto.Login), lbList);
    item->setSizeHint(QSize(0, height));
  }
  lbList->setCurrentRow(list_.ItemIndex());
}

void TfrKonta::lbListClick() {
  ready_ = false;
  lError->hide();
  if (const TKonto* konto = list_.Selected()) {
    SetProgramText(*leMeno, Q(konto->Login));
    SetPassword(konto->Pass);
    cbOrvena->setChecked(konto->Orvena);
    cbFaktury->setChecked(konto->Faktury);
    SetProgramText(*lePuk, Q(konto->ID));
    cbRychly->setChecked(konto->Rychly);
    SetProgramText(*leSN, Q(konto->SN));
    SetProgramText(*leWebPID, Q(konto->WebPID));
    cbNoWebPID->setChecked(konto->NoWebPID);
    ApplyFieldRules();
  }
  ready_ = true;
}

void TfrKonta::bPridatClick() {
  AddNewKonto(list_);
  MirrorList();
  lbListClick();
  UpdateListCount(!list_.Empty());
  bUlozit->setEnabled(true);
}

void TfrKonta::bZmazatClick() {
  DeleteSelected(list_);
  MirrorList();
  if (list_.Selected()) lbListClick();
  UpdateListCount(!list_.Empty());
  bUlozit->setEnabled(true);
}

void TfrKonta::UpdateListCount(bool hasItems) {
  bZmazat->setEnabled(hasItems);
  pBezKonta->setVisible(!hasItems);
  gbKonto->setVisible(hasItems);
}

void TfrKonta::ApplyFieldRules() {
  const bool codes = cbOrvena->isChecked() || cbFaktury->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(lePukLabel), static_cast<QWidget*>(lePuk),
                     static_cast<QWidget*>(leWebPIDLabel), static_cast<QWidget*>(leWebPID),
                     static_cast<QWidget*>(cbNoWebPID)})
    w->setEnabled(codes);
  leSNLabel->setEnabled(cbRychly->isChecked());
  leSN->setEnabled(cbRychly->isChecked());
}

void TfrKonta::cbOrvenaClick() {
  ApplyFieldRules();
  KontoChange();
}

void TfrKonta::cbRychlyClick() {
  ApplyFieldRules();
  KontoChange();
}

void TfrKonta::cbNoWebPIDClick() {
  KontoChange();
}

TKonto TfrKonta::Fields() const {
  TKonto fields;
  fields.Login = W(leMeno->text());
  fields.Pass = peHeslo->Password();
  fields.ID = W(lePuk->text());
  fields.Orvena = cbOrvena->isChecked();
  fields.Faktury = cbFaktury->isChecked();
  fields.Rychly = cbRychly->isChecked();
  fields.SN = W(leSN->text());
  fields.WebPID = W(leWebPID->text());
  fields.NoWebPID = cbNoWebPID->isChecked();
  return fields;
}

void TfrKonta::ShowError(std::string_view message) {
  lError->setText(Q(message));
  lError->show();
}

void TfrKonta::KontoChange() {
  if (!ready_) return;
  // What the settings file could not keep as typed is refused like the other errors.
  const TKontoFieldCheck typed = CheckKontoFields(
      leMeno->text().toStdString(), peHeslo->Password(), lePuk->text().toStdString(),
      leWebPID->text().toStdString(), leSN->text().toStdString());
  if (typed.Problem != TFieldProblem::None) {
    ShowError(KontoFieldMessage(typed.Field, typed.Problem));
    return;
  }
  const TKontoChangeResult result = orvena::KontoChange(list_, Fields());
  if (result.Check != TKontoCheck::Ok) {
    ShowError(KontoCheckMessage(result.Check));
    return;
  }
  if (!result.Written) return;
  lError->hide();
  // The item keeps its place; the list is sorted again when it is next read.
  if (QListWidgetItem* item = lbList->item(list_.ItemIndex()))
    item->setText(Q(list_.Selected()->Login));
  bUlozit->setEnabled(true);
}

bool TfrKonta::eventFilter(QObject* watched, QEvent* event) {
  if (watched == peHeslo && event->type() == QEvent::KeyPress)
    return peHesloKeyDown(static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

bool TfrKonta::peHesloKeyDown(QKeyEvent* event) {
  if (!IsPasteKey(*event)) return false;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data && data->hasText()) PastePassword(data->text());
  event->accept();
  return true;
}

// The whole password from a paste, scrambled like typed text (the field's own paste would
// insert it unscrambled), and no longer than typing could make it.
void TfrKonta::PastePassword(const QString& text) {
  std::string password = W(text);
  if (password.size() > static_cast<std::size_t>(kPasswordLimit)) password.resize(kPasswordLimit);
  SetPassword(password);
}

void TfrKonta::SetPassword(const std::string& password) {
  ExpectProgramText(*peHeslo, static_cast<qsizetype>(password.size()));
  peHeslo->SetPassword(password);
}

bool TfrKonta::Save() {
  TAccountsSave saved = SaveListAndReselect(settingsFile_, list_, cbList_);
  if (saved.Status == TAccountsSave::TStatus::Refused) {
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Orvena"),
                    Q(AccountsSaveText(saved)) +
                        QString::fromUtf8("\n\nNahradiť uložené nastavenia kontami z tohto "
                                          "okna?"),
                    QMessageBox::NoButton, this);
    QPushButton* replace = ask.addButton(QString::fromUtf8("Nahradiť"), QMessageBox::AcceptRole);
    ask.setDefaultButton(ask.addButton(QString::fromUtf8("Neukladať"), QMessageBox::RejectRole));
    ask.exec();
    if (ask.clickedButton() != replace) return false;
    saved = SaveListAndReselect(settingsFile_, list_, cbList_, true);
  }
  if (!saved) {
    const std::string text = AccountsSaveText(saved);
    if (report_) report_(text);
    QMessageBox failed(QMessageBox::Critical, QStringLiteral("Orvena"), Q(text), QMessageBox::Ok,
                       this);
    failed.exec();
    return false;
  }
  return true;
}

void TfrKonta::bUlozitClick() {
  if (!Save()) return;
  if (cbListChanged_) cbListChanged_();
  ready_ = false;
  list_.Clear();
  MirrorList();
  emit Saved();
  accept();
}

}  // namespace orvena
