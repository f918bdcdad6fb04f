// Linked into every GUI test: one QApplication from the first test to the last, set up as
// the program sets up its own. It goes before the program's exit handlers run, which Qt's
// own globals would not survive.
#include <gtest/gtest.h>
#include <QApplication>

#include <memory>

#include "ui/application_setup.h"

namespace {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orvena::PrepareScreenScaling();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    orvena::LoadSlovakTranslations(*app_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "orvena-gui-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);  // owned by GoogleTest

}  // namespace
