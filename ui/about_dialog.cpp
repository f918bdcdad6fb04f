#include "ui/about_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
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

// At least the designed size, larger when the platform font needs more room.
void AtLeast(QWidget& widget, int width, int height) {
  widget.setMinimumSize(QSize(width, height).expandedTo(widget.sizeHint()));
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
  setWindowIcon(WindowIconFor(parent));
  setFont(DesignedFont(QStringLiteral("Tahoma"), kDesignedPoints));

  pWhitePanel = new QWidget(this);
  pWhitePanel->setObjectName(QStringLiteral("pWhitePanel"));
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
  iLogo->setFixedSize(32, 32);

  pBorder = new QWidget(this);
  pBorder->setObjectName(QStringLiteral("pBorder"));
  pBorder->setFixedHeight(1);
  pBorder->setAutoFillBackground(true);
  QPalette line = pBorder->palette();
  line.setColor(QPalette::Window, kTextGrey);
  pBorder->setPalette(line);

  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setObjectName(QStringLiteral("bOK"));
  bOK->setDefault(true);
  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);

  FormCreate();

  AtLeast(*lAppTitle, 178, 21);
  AtLeast(*lAppVersion, 227, 13);
  AtLeast(*lCopyright, 179, 13);
  AtLeast(*lKontakt, 25, 13);
  AtLeast(*lHomePage, 213, 13);
  FitButton(*bOK, {75, 24});

  // The designed places as distances: the texts from 10, 8 down the left, the link indented
  // by 10, the logo 10 from the right edge; larger fonts push the rest down and right.
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(lAppTitle);
  texts->addSpacing(1);
  texts->addWidget(lAppVersion);
  texts->addSpacing(9);
  texts->addWidget(lCopyright);
  texts->addSpacing(77);
  texts->addWidget(lKontakt);
  texts->addSpacing(4);
  auto* link = new QHBoxLayout;
  link->addSpacing(10);
  link->addWidget(lHomePage);
  texts->addLayout(link);
  auto* panel = new QHBoxLayout(pWhitePanel);
  panel->setContentsMargins(10, 8, 10, 12);
  panel->setSpacing(26);
  panel->addLayout(texts, 1);
  panel->addWidget(iLogo, 0, Qt::AlignTop);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 5, 6, 5);
  buttons->addStretch(1);
  buttons->addWidget(bOK);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pWhitePanel);
  layout->addWidget(pBorder);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed frame, sized to its contents
}

// The logo is drawn when the box is first shown, at the screen's scale.
void TfrAbout::showEvent(QShowEvent* event) {
  if (iLogo->pixmap().isNull() || iLogo->pixmap().devicePixelRatio() != devicePixelRatioF())
    iLogo->setPixmap(windowIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
  QDialog::showEvent(event);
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
