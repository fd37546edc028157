// The sample installations' dialog-text files against the window: they hold
// every key the window would otherwise append, so starting the window and
// switching its language leaves them as they came; and in German every text
// of the window's menus is German.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../updater/temp_installation.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_message_loop.h"
#include "updater/update_form.h"

namespace ui_qt {
namespace {

namespace fs = std::filesystem;
using updater::MenuItem;

// The window's logic on a copy of one sample installation, without ports.
class SampleWindow {
 public:
  explicit SampleWindow(const std::string& sample) {
    fs::copy(fs::path(EXAMPLES_DIR) / sample, copy_.Path(), fs::copy_options::recursive);
    ::setenv("UPDATER_PORTS", (copy_ / "no-port").c_str(), 1);
    window_ = std::make_unique<TQtUpdateWindow>(loop_, copy_.Path());
    form_ = std::make_unique<updater::TUpdateForm>(loop_, *window_, updater::Installation{copy_.Path(), copy_.Path()});
    window_->AttachForm(form_.get());
    window_->SetMessageBoxObserver([this](QMessageBox& box) {
      boxes_ += box.text().toStdString() + "\n";
      box.button(QMessageBox::Ok)->click();
    });
  }
  ~SampleWindow() {
    window_->AttachForm(nullptr);
    form_.reset();
    window_.reset();
    loop_.Shutdown();
    ::unsetenv("UPDATER_PORTS");
  }

  const updater::testing::TempInstallation& Copy() const { return copy_; }
  TQtUpdateWindow& Window() { return *window_; }
  updater::TUpdateForm& Form() { return *form_; }
  const std::string& Boxes() const { return boxes_; }

 private:
  updater::testing::TempInstallation copy_;
  QtMessageLoop loop_;
  std::unique_ptr<TQtUpdateWindow> window_;
  std::unique_ptr<updater::TUpdateForm> form_;
  std::string boxes_;
};

class SampleLanguageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleLanguageTest, StartAndLanguageSwitchLeaveTheDialogFilesAsTheyCame) {
  SampleWindow sample(GetParam());
  const updater::testing::TempInstallation& copy = sample.Copy();
  const std::string german = copy.Read("Update.Deu");
  const std::string english = copy.Read("Update.Eng");
  ASSERT_FALSE(german.empty());
  ASSERT_FALSE(english.empty());

  ASSERT_TRUE(sample.Form().Start()) << sample.Boxes();
  sample.Window().MenuAction(MenuItem::Deutsch)->trigger();
  sample.Window().MenuAction(MenuItem::Englisch)->trigger();

  EXPECT_EQ(copy.Read("Update.Deu"), german);
  EXPECT_EQ(copy.Read("Update.Eng"), english);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleLanguageTest,
                         ::testing::Values("basic-loader", "emf", "lab", "m16", "msp430-5xx", "msp430-classic",
                                           "pic32", "wince"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = (c == '-') ? '_' : c;
                           return name;
                         });

// Every caption of the menus, by its item's name, in German and in English.
std::map<QString, QString> MenuCaptions(QMenuBar& bar) {
  std::map<QString, QString> captions;
  for (QAction* top : bar.actions()) {
    captions[top->menu()->objectName()] = top->text();
    for (QAction* item : top->menu()->actions()) {
      if (item->isSeparator()) continue;
      captions[item->menu() ? item->menu()->objectName() : item->objectName()] = item->text();
    }
  }
  return captions;
}

TEST(SampleLanguage, TheMenusSpeakTheWindowsLanguage) {
  SampleWindow sample("msp430-classic");
  ASSERT_TRUE(sample.Form().Start()) << sample.Boxes();
  const std::map<QString, QString> english = MenuCaptions(*sample.Window().menuBar());
  sample.Window().MenuAction(MenuItem::Deutsch)->trigger();
  const std::map<QString, QString> german = MenuCaptions(*sample.Window().menuBar());

  const std::map<QString, std::pair<QString, QString>> expected = {
      {"Bearbeiten", {"&Datei", "&File"}},
      {"TG77xProgramming", {"&Programmieren", "&Program"}},
      {"LabXXX", {"Lab XXX", "Lab XXX"}},
      {"OpenInstallation", {QString::fromUtf8("&Installationsordner öffnen ..."), "&Open installation folder ..."}},
      {"UpdateEnd", {"&Beenden", "E&xit"}},
      {"Sprache", {"&Sprache", "&Language"}},
      {"Deutsch", {"&Deutsch", "&German"}},
      {"Englisch", {"&Englisch", "&English"}},
      {"Help", {"&Hilfe", "&Help"}},
      {"Readme", {"&Liesmich ...", "&Read me ..."}},
      {"SWVersion", {"&Version ...", "&Version ..."}},
      {"SaveRunLog", {"&Protokoll des Laufs speichern...", "&Save run log..."}},
      {"UpdateHistory", {"&Verlauf der Updates...", "&Update history..."}},
  };
  for (const auto& [name, captions] : expected) {
    EXPECT_EQ(german.at(name), captions.first) << name.toStdString();
    EXPECT_EQ(english.at(name), captions.second) << name.toStdString();
  }
}

}  // namespace
}  // namespace ui_qt
