#include "ui/upgrade_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/text.h"
#include "session/update_check.h"
#include "session/update_feed.h"
#include "ui/look.h"
#include "ui/pictures.h"

namespace orvena {
namespace {

QString FromCp1250(std::string_view text) {
  return QString::fromStdString(Cp1250ToUtf8(text));
}

// The designed width of the address; labels take what their text needs, so that a wider
// font widens the dialog instead of clipping.
constexpr int kTextWidth = 296;
constexpr int kIndent = 10;

QLabel* BoldLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QHBoxLayout* Indented(QWidget* widget) {
  auto* row = new QHBoxLayout;
  row->addSpacing(kIndent);
  row->addWidget(widget, 1);
  return row;
}

}  // namespace

bool IsWebAddress(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

TfrUpgrade::TfrUpgrade(QWidget* parent)
    : QDialog(parent), openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setWindowTitle(QString::fromUtf8("Nová verzia"));
  setWindowIcon(WindowIconFor(parent));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints));
  UseSegoeFormFont(*this);

  lNewVersion = new QLabel(QString::fromUtf8("Najdená novšia verzia:"), this);
  lNewVersionText = BoldLabel(this);
  eLink = new QLineEdit(this);
  eLink->setReadOnly(true);
  eLink->setFrame(false);
  eLink->setMinimumWidth(kTextWidth);
  eLink->setBackgroundRole(QPalette::Window);  // the dialog's face colour
  eLink->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
  lOldVersion = new QLabel(QString::fromUtf8("Aktuálna verzia:"), this);
  lOldVersionText = BoldLabel(this);
  bDownload = new QPushButton(QString::fromUtf8("Stiahnúť"), this);
  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setDefault(true);
  for (QPushButton* b : {bDownload, bOK}) FitButton(*b, {75, 24});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 5, 6, 8);
  layout->setSpacing(4);
  layout->addWidget(lNewVersion);
  layout->addLayout(Indented(lNewVersionText));
  layout->addLayout(Indented(eLink));
  layout->addWidget(lOldVersion);
  layout->addLayout(Indented(lOldVersionText));
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bDownload);
  buttons->addWidget(bOK);
  layout->addLayout(buttons);

  connect(bDownload, &QPushButton::clicked, this, &TfrUpgrade::bDownloadClick);
  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
}

QSize TfrUpgrade::sizeHint() const {
  return QDialog::sizeHint().expandedTo(QSize(325, 135));  // the designed client area
}

void TfrUpgrade::SetNewVersion(const TFeed& feed) {
  lOldVersionText->setText(FromCp1250(kCurrentVersionText));
  lNewVersionText->setText(FromCp1250(feed.NewText()));
  SetLink(FromCp1250(feed.Url));
}

void TfrUpgrade::ShowNewVersion(const TFeed& feed) {
  SetNewVersion(feed);
  exec();
}

void TfrUpgrade::SetLink(const QString& link) {
  link_ = link;
  bDownload->setToolTip(link);
  eLink->setText(link);
  eLink->setCursorPosition(0);
  // The whole address in sight: 2 pixels of the edit's own margin on either side and one
  // for the caret, up to two thirds of the screen.
  int width = eLink->fontMetrics().horizontalAdvance(link) + 2 * 2 + 1;
  if (eLink->hasFrame()) width += 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  if (const QScreen* screen = this->screen())
    width = std::min(width, screen->availableGeometry().width() * 2 / 3);
  eLink->setMinimumWidth(std::max(kTextWidth, width));
}

void TfrUpgrade::bDownloadClick() {
  // The address stays on show either way, for the user to copy; the dialog stays open.
  if (IsWebAddress(link_) && openUrl_) openUrl_(QUrl(link_.trimmed(), QUrl::StrictMode));
}

}  // namespace orvena
