#include "ui/upgrade_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "common/text.h"
#include "session/update_feed.h"

namespace orvena {
namespace {

class UpgradeDialog : public testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<TfrUpgrade>();
    dialog->SetUrlOpener([this](const QUrl& url) { opened.push_back(url); });
  }
  std::unique_ptr<TfrUpgrade> dialog;
  std::vector<QUrl> opened;
};

TEST_F(UpgradeDialog, ShowsTheNewAndTheCurrentVersion) {
  TFeed feed;
  feed.Name = "Orvena";
  feed.Version = "1.7.0 beta č"_w;
  feed.Url = "https://orvena.test/stiahnut";
  dialog->SetNewVersion(feed);

  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Nová verzia"));
  EXPECT_EQ(dialog->lNewVersion->text(), QString::fromUtf8("Najdená novšia verzia:"));
  EXPECT_EQ(dialog->lNewVersionText->text(), QString::fromUtf8("Orvena 1.7.0 beta č"));
  EXPECT_EQ(dialog->lOldVersion->text(), QString::fromUtf8("Aktuálna verzia:"));
  EXPECT_EQ(dialog->lOldVersionText->text(), QStringLiteral("Orvena 1.6.1"));
  EXPECT_EQ(dialog->eLink->text(), QStringLiteral("https://orvena.test/stiahnut"));
  EXPECT_TRUE(dialog->eLink->isReadOnly());
  EXPECT_EQ(dialog->bDownload->text(), QString::fromUtf8("Stiahnúť"));
  EXPECT_EQ(dialog->bDownload->toolTip(), QStringLiteral("https://orvena.test/stiahnut"));
  EXPECT_TRUE(dialog->bOK->isDefault());
}

TEST_F(UpgradeDialog, TextsAreNotClippedInALargerFont) {
  QFont big = dialog->font();
  big.setPointSize(big.pointSize() * 2);
  dialog->setFont(big);
  TFeed feed;
  feed.Name = "Orvena Professional Edition";
  feed.Version = "1.7.0 (2027-01-15, build 17)";
  feed.Url = "https://orvena.test/";
  dialog->SetNewVersion(feed);
  dialog->show();
  QApplication::processEvents();
  for (QLabel* label :
       {dialog->lNewVersion, dialog->lNewVersionText, dialog->lOldVersion, dialog->lOldVersionText})
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
  for (QPushButton* b : {dialog->bDownload, dialog->bOK})
    EXPECT_GE(b->width(), b->sizeHint().width());
}

struct TLinkCase {
  const char* Label;
  const char* Link;
  bool Opens;
};

class UpgradeDialogLink : public UpgradeDialog, public testing::WithParamInterface<TLinkCase> {};

TEST_P(UpgradeDialogLink, OpensOnlyWebAddresses) {
  const TLinkCase& c = GetParam();
  dialog->SetLink(QString::fromUtf8(c.Link));
  dialog->show();
  QTest::mouseClick(dialog->bDownload, Qt::LeftButton);
  ASSERT_EQ(opened.size(), c.Opens ? 1u : 0u);
  if (c.Opens) {
    EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.Link)));
  }
  EXPECT_TRUE(dialog->isVisible());  // only OK or the close button closes it
  EXPECT_EQ(dialog->eLink->text(), QString::fromUtf8(c.Link));
}

INSTANTIATE_TEST_SUITE_P(
    Links, UpgradeDialogLink,
    testing::Values(TLinkCase{"Http", "http://update.test/orvena/", true},
                    TLinkCase{"HttpsUpperCaseScheme", "HTTPS://update.test/a?b=c", true},
                    TLinkCase{"LocalFile", "file:///bin/sh", false},
                    TLinkCase{"ProgramName", "calc.exe", false},
                    TLinkCase{"WindowsPath", "C:\\Windows\\System32\\cmd.exe", false},
                    TLinkCase{"Script", "javascript:alert(1)", false},
                    TLinkCase{"Ftp", "ftp://update.test/orvena.zip", false},
                    TLinkCase{"NoHost", "http://", false}, TLinkCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(UpgradeDialog, OkClosesWithAccepted) {
  dialog->show();
  QTest::mouseClick(dialog->bOK, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace orvena
