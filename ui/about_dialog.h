// TfrAbout: the About box with the program's name, version, copyright line and home page.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <functional>

class QPushButton;

namespace orvena {

// A label that reports clicks; Tag tells the click handler which link it stands for.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  int Tag = 0;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfrAbout : public QDialog {
  Q_OBJECT
 public:
  // Opens an address in the user's browser; returns whether it was handed over.
  using TUrlOpener = std::function<bool(const QUrl&)>;

  // homePage: the program's home page, shown and opened by lHomePage.
  TfrAbout(QWidget* parent, QString homePage);

  // Replaces the browser hand-over (the tests watch what would be opened).
  void SetUrlOpener(TUrlOpener opener) { urlOpener_ = std::move(opener); }

  void URLOpen(QObject* sender);
  // Opens only http and https addresses: the text comes from the installation settings and
  // must not make the desktop run a file or another scheme's handler.
  bool OpenLink(const QString& address);

  QWidget* pWhitePanel = nullptr;
  QLabel* lAppTitle = nullptr;
  QLabel* lAppVersion = nullptr;
  QLabel* lCopyright = nullptr;
  QLabel* lKontakt = nullptr;
  TLinkLabel* lHomePage = nullptr;
  QLabel* iLogo = nullptr;
  QWidget* pBorder = nullptr;
  QPushButton* bOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();

  QString homePage_;
  TUrlOpener urlOpener_;
};

}  // namespace orvena
