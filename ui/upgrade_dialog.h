// TfrUpgrade: the new-version dialog that the update check opens when the feed names a
// newer build. Its button opens the download page in the user's browser.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvena {

struct TFeed;

// Only web addresses are handed to the browser: the feed comes over plain HTTP, and
// opening any other text could start a local program.
bool IsWebAddress(const QString& link);

class TfrUpgrade : public QDialog {
  Q_OBJECT

 public:
  explicit TfrUpgrade(QWidget* parent = nullptr);

  // Fills the dialog from a newer feed: current version, new version, download address.
  void SetNewVersion(const TFeed& feed);
  // Fills it and shows it modally; returns when the user has closed it.
  void ShowNewVersion(const TFeed& feed);

  void SetLink(const QString& link);
  const QString& Link() const { return link_; }

  QSize sizeHint() const override;

  // How an address reaches the browser; replaceable so that tests open nothing.
  using TUrlOpener = std::function<void(const QUrl&)>;
  void SetUrlOpener(TUrlOpener opener) { openUrl_ = std::move(opener); }

  QLabel* lNewVersion;
  QLabel* lNewVersionText;
  QLineEdit* eLink;
  QLabel* lOldVersion;
  QLabel* lOldVersionText;
  QPushButton* bDownload;
  QPushButton* bOK;

 public slots:
  void bDownloadClick();

 private:
  QString link_;
  TUrlOpener openUrl_;
};

}  // namespace orvena
