#include "ui/about_dialog.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <algorithm>

#include "ui/look.h"
#include "ui/pictures.h"

namespace orvena {

namespace {

constexpr int kHomePageTag = 1;
const QColor kTitleGreen(0x00, 0x80, 0x00);  // 32768
const QColor kTextGrey(0x3B, 0x3B, 0x3B);    // 3881787
const QColor kLinkGrey(0x78, 0x78, 0x78);    // 7895160

void SetTextColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

// Places a label at its designed spot, at least its designed size, wider when the
// platform font needs more room.
void Place(QLabel& label, int x, int y, int width, int height) {
  label.adjustSize();
  label.setGeometry(x, y, std::max(width, label.width()), std::max(height, label.height()));
}

}  // namespace

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

TfrAbout::TfrAbout(QWidget* parent, QString homePage)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      homePage_(std::move(homePage)),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setWindowTitle(QStringLiteral("O programe"));
  setWindowIcon(ProgramIcon());
  setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints));
  setFixedSize(305, 219);

  pWhitePanel = new QWidget(this);
  pWhitePanel->setObjectName(QStringLiteral("pWhitePanel"));
  pWhitePanel->setGeometry(0, 0, 305, 185);
  pWhitePanel->setAutoFillBackground(true);
  QPalette white = pWhitePanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  pWhitePanel->setPalette(white);

  lAppTitle = new QLabel(QStringLiteral("Orvena"), pWhitePanel);
  lAppTitle->setObjectName(QStringLiteral("lAppTitle"));
  lAppTitle->setFont(DesignedFont(QStringLiteral("Tahoma"), 13, true));
  SetTextColour(*lAppTitle, kTitleGreen);

  lAppVersion = new QLabel(pWhitePanel);
  lAppVersion->setObjectName(QStringLiteral("lAppVersion"));
  lAppVersion->setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints, true));
  SetTextColour(*lAppVersion, kTextGrey);

  lCopyright = new QLabel(QStringLiteral("© 2010 Orvena, všetky práva vyhradené"), pWhitePanel);
  lCopyright->setObjectName(QStringLiteral("lCopyright"));
  SetTextColour(*lCopyright, kTextGrey);

  lKontakt = new QLabel(QStringLiteral("Web"), pWhitePanel);
  lKontakt->setObjectName(QStringLiteral("lKontakt"));
  lKontakt->setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints, true));
  SetTextColour(*lKontakt, kTextGrey);

  lHomePage = new TLinkLabel(homePage_, pWhitePanel);
  lHomePage->setObjectName(QStringLiteral("lHomePage"));
  lHomePage->Tag = kHomePageTag;
  lHomePage->setCursor(Qt::PointingHandCursor);  // the platform's own hand cursor
  lHomePage->setTextFormat(Qt::PlainText);
  SetTextColour(*lHomePage, kLinkGrey);
  connect(lHomePage, &TLinkLabel::clicked, this, [this] { URLOpen(lHomePage); });

  iLogo = new QLabel(pWhitePanel);
  iLogo->setObjectName(QStringLiteral("iLogo"));
  iLogo->setPixmap(AboutLogo(devicePixelRatioF()));
  iLogo->setGeometry(263, 8, 32, 32);

  pBorder = new QWidget(this);
  pBorder->setObjectName(QStringLiteral("pBorder"));
  pBorder->setGeometry(0, 184, 305, 1);
  pBorder->setAutoFillBackground(true);
  QPalette line = pBorder->palette();
  line.setColor(QPalette::Window, kTextGrey);
  pBorder->setPalette(line);

  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setObjectName(QStringLiteral("bOK"));
  bOK->setGeometry(224, 190, 75, 24);
  bOK->setDefault(true);
  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);

  FormCreate();

  Place(*lAppTitle, 10, 8, 178, 21);
  Place(*lAppVersion, 10, 30, 227, 13);
  Place(*lCopyright, 10, 52, 179, 13);
  Place(*lKontakt, 10, 142, 25, 13);
  Place(*lHomePage, 20, 159, 213, 13);
}

void TfrAbout::FormCreate() {
  UseSegoeFormFont(*this);
  for (QLabel* label :
       {lAppVersion, lAppTitle, lCopyright, lKontakt, static_cast<QLabel*>(lHomePage)})
    UseSegoeLabelFont(*label);
  lAppVersion->setText(QStringLiteral("Verzia 1.6.1"));
}

void TfrAbout::URLOpen(QObject* sender) {
  auto* link = qobject_cast<TLinkLabel*>(sender);
  if (link && link->Tag == kHomePageTag) OpenLink(homePage_);
}

bool TfrAbout::OpenLink(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty())
    return false;
  return urlOpener_ ? urlOpener_(url) : false;
}

}  // namespace orvena
