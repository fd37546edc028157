// The window against the simulated instrument: OK, clicked on a copy of the
// msp430-classic sample installation, runs in Qt's event loop as in the
// program; the window shows the run and the simulator's dump shows what
// reached the instrument.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "history/history_file.h"
#include "loaders/back_ends.h"
#include "ui/qt/history_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_message_loop.h"
#include "updater/update_form.h"
#include "updater/workflow/workflow.h"
#include "e2e/image_compare.h"
#include "fast_clock.h"
#include "german_locale.h"
#include "scoped_data_home.h"

namespace ui_qt {
namespace {

using updater::IdentityField;
using updater::RunOutcome;

constexpr int kRunLimitMs = 60000;
constexpr int kEndCheckMs = 50;

class WindowUpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const loaders::LoaderRegistry backEnds = loaders::ProgramBackEnds();
    updater::SetWorkflowMaker(updater::WorkflowWith(backEnds));
  }

  void TearDown() override {
    if (window_) window_->AttachForm(nullptr);
    form_.reset();
    window_.reset();
    loop_.Shutdown();
    ::unsetenv("UPDATER_PORTS");
  }

  // Starts the simulator with `version` in its flash (and its further
  // `settings`), opens the window on its port and clicks OK; returns once the
  // run has ended and the logic is back in the window's loop (or after the
  // limit). Message boxes are answered with `answer` (OK where there is no
  // choice) and recorded.
  void RunUpdate(const std::string& version, QMessageBox::StandardButton answer,
                 std::vector<std::string> settings = {}) {
    std::filesystem::copy(EXAMPLES_DIR "/msp430-classic", installation_.Path(),
                          std::filesystem::copy_options::recursive);
    if (german_) installation_.Write("Update.ini", "[Update]\r\nLanguage=0\r\nVersion=1.00\r\nBaud=3,2,4,1,0\r\n");
    settings.push_back("version=" + version);
    sim_ = std::make_unique<updater::testing::Simulator>(dump_.Path(), settings);
    ASSERT_FALSE(sim_->Pty().empty());
    ::setenv("UPDATER_PORTS", sim_->Pty().c_str(), 1);

    window_ = std::make_unique<TQtUpdateWindow>(loop_, installation_.Path());
    form_ = std::make_unique<updater::TUpdateForm>(
        loop_, *window_, updater::Installation{installation_.Path(), installation_.Path()});
    window_->AttachForm(form_.get());
    window_->SetMessageBoxObserver([this, answer](QMessageBox& box) {
      boxes_.push_back(box.windowTitle() + "|" + box.text());
      QAbstractButton* button = box.button(answer);
      if (button == nullptr) button = box.button(QMessageBox::Ok);
      clicked_.push_back(button->text());
      button->click();
    });
    // What the window showed while the flash was being programmed.
    QObject::connect(qApp, &QGuiApplication::applicationDisplayNameChanged, window_.get(), [this] {
      if (!titleWhileProgramming_.isEmpty() || !QGuiApplication::applicationDisplayName().contains('%')) return;
      titleWhileProgramming_ = QGuiApplication::applicationDisplayName();
      versionWhileProgramming_ = window_->IdentityText(IdentityField::Version);
      if (whileProgramming_) QTimer::singleShot(0, window_.get(), whileProgramming_);
    });
    // The window stays unshown: painting it hands image work to Qt's own
    // thread pool, whose locking the thread sanitizer cannot see inside the
    // uninstrumented Qt libraries. What the run shows is read off the widgets.
    ASSERT_TRUE(form_->Start());

    QEventLoop run;
    QTimer endCheck;
    QObject::connect(&endCheck, &QTimer::timeout, &run, [&] {
      if (window_->WindowClosed() || (form_->Outcome() != RunOutcome::None && !loop_.Busy() && !closing_)) run.quit();
    });
    endCheck.start(kEndCheckMs);
    QTimer::singleShot(kRunLimitMs, &run, &QEventLoop::quit);
    QTimer::singleShot(0, window_.get(), [this] { QTest::mouseClick(window_->OkButton(), Qt::LeftButton); });
    run.exec();
  }

  // The simulator writes its dump after it has handled a command, which may be
  // after the run has ended: wait (bounded) for `text` to appear in it.
  std::string DumpShowing(const std::string& text) {
    std::string state;
    for (int i = 0; i < 60; ++i) {
      state = dump_.Read("state.json");
      if (state.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
  }

  updater::testing::TempInstallation installation_;
  updater::testing::TempInstallation dump_;
  std::unique_ptr<updater::testing::Simulator> sim_;
  QtMessageLoop loop_;
  std::unique_ptr<TQtUpdateWindow> window_;
  std::unique_ptr<updater::TUpdateForm> form_;
  std::vector<QString> boxes_;
  std::vector<QString> clicked_;  // the captions of the buttons the boxes were answered with
  QString titleWhileProgramming_;
  QString versionWhileProgramming_;
  bool german_ = false;                  // the installation's language is German
  std::function<void()> whileProgramming_;  // runs once the title first shows a percent
  bool closing_ = false;                 // the run ends with the window's closing
};

TEST_F(WindowUpdateTest, OkProgramsAnOlderInstrumentAndTheWindowShowsTheRun) {
  RunUpdate("1.10", QMessageBox::No);
  ASSERT_EQ(form_->Outcome(), RunOutcome::Succeeded) << window_->LogText().toStdString();

  const QString log = window_->LogText();
  EXPECT_TRUE(log.contains("Download successfully completed !")) << log.toStdString();
  EXPECT_TRUE(log.contains("Disconnect the Meter C1 from the COM 1 port.")) << log.toStdString();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().toStdString();

  EXPECT_EQ(window_->IdentityText(IdentityField::Name), "28101.000  [Meter C1]");
  EXPECT_EQ(window_->IdentityText(IdentityField::Serial), "14120331");
  EXPECT_EQ(window_->IdentityText(IdentityField::Pcb), "28101.123");
  EXPECT_EQ(versionWhileProgramming_, "1.10");
  EXPECT_EQ(window_->IdentityText(IdentityField::Version), "1.20");

  EXPECT_TRUE(titleWhileProgramming_.startsWith("Update [ ")) << titleWhileProgramming_.toStdString();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Update [ready]");
  EXPECT_EQ(window_->StatusPanelText(1), "Com1");
  EXPECT_EQ(window_->StatusPanelText(3), "Version 1.20");
  EXPECT_EQ(window_->StatusPanelText(4), "Update [ready]");
  EXPECT_FALSE(window_->OkButton()->isEnabled());

  const std::string state = DumpShowing("\"firmware_version\": \"1.20\"");
  EXPECT_NE(state.find("\"firmware_version\": \"1.20\""), std::string::npos) << state;
}

TEST_F(WindowUpdateTest, SameVersionAnsweredNoLeavesTheInstrumentAsItWas) {
  RunUpdate("1.20", QMessageBox::No);
  ASSERT_EQ(form_->Outcome(), RunOutcome::NotProgrammed) << window_->LogText().toStdString();

  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0],
            "Info|The latest software version1.20 is already in device.\n"
            "Do you want to continue the download nevertheless?");
  EXPECT_FALSE(window_->LogText().contains("Download successfully completed !"));
  // The instrument is let go: its identity leaves the window, OK may start again.
  EXPECT_EQ(window_->IdentityText(IdentityField::Name), "");
  EXPECT_TRUE(window_->OkButton()->isEnabled());
  // The instrument was told to resume its measuring, not to start its loader.
  const std::string state = DumpShowing("\"A.1121\"");
  EXPECT_NE(state.find("\"A.4001\", \"A.1121\"]"), std::string::npos) << state;
}

}  // namespace
}  // namespace ui_qt

namespace ui_qt {
namespace {

// Help > "Update history..." after a run in the window: the run's record is
// the first row (newest first) above an older one, and the export writes the
// same records oldest first as CSV.
TEST_F(WindowUpdateTest, UpdateHistoryShowsTheRunNewestFirstAndExportsCsv) {
  const updater::testing::TempInstallation dataHome;
  const ScopedDataHome historyInDataHome(dataHome.Path());
  history::HistoryRecord older;
  older.time = "2024-01-02T03:04:05+01:00";
  older.serial = "older-serial";
  older.outcome = history::Outcome::Declined;
  ASSERT_EQ(history::AppendRecord(history::DefaultHistoryPath(), older).reason, "");

  RunUpdate("1.10", QMessageBox::No);
  ASSERT_EQ(form_->Outcome(), RunOutcome::Succeeded) << window_->LogText().toStdString();

  std::vector<std::vector<QString>> rows;
  QString title;
  window_->SetHistoryDialogObserver([&](HistoryDialog& dialog) {
    title = dialog.windowTitle();
    const QTableWidget* table = dialog.Table();
    for (int row = 0; row < table->rowCount(); ++row) {
      rows.emplace_back();
      for (int column = 0; column < table->columnCount(); ++column) rows.back().push_back(table->item(row, column)->text());
    }
    dialog.SetCsvFileChooser([&] { return QString::fromStdString(dataHome / "export.csv"); });
    dialog.ExportButton()->click();
    dialog.reject();
  });
  window_->findChild<QAction*>("UpdateHistory")->trigger();

  EXPECT_EQ(title, "Update history");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][3], "14120331");
  EXPECT_EQ(rows[0][4], "1.10");
  EXPECT_EQ(rows[0][5], "1.20");
  EXPECT_EQ(rows[0][7], "updated");
  EXPECT_EQ(rows[0][11], "MC1.TXT");
  EXPECT_EQ(rows[1][3], "older-serial");
  const std::string csv = dataHome.Read("export.csv");
  EXPECT_EQ(csv.rfind("time,user,host,", 0), 0u) << csv;
  EXPECT_LT(csv.find("older-serial"), csv.find("14120331")) << csv;
}

}  // namespace
}  // namespace ui_qt

namespace ui_qt {
namespace {

// Under a German desktop the window's toolkit switches the C library to a
// decimal comma. An update there still reads the boot loader's version 1.10,
// so the boot loader gets its patch and the image reads back right, and the
// run's record is one the chain check (what --verify-history runs) and the
// history dialog accept.
TEST_F(WindowUpdateTest, UnderAGermanLocaleTheUpdateAndItsRecordStayWhole) {
  const updater::testing::TempInstallation dataHome;
  const ScopedDataHome historyInDataHome(dataHome.Path());
  const ScopedGermanLocale german;
  ASSERT_TRUE(german.Active()) << german.Problem();

  RunUpdate("1.10", QMessageBox::No, {"part=f149"});
  ASSERT_EQ(form_->Outcome(), RunOutcome::Succeeded) << window_->LogText().toStdString();
  DumpShowing("\"firmware_version\": \"1.20\"");
  sim_->Stop();
  EXPECT_EQ(console::testing::CompareWithImage(dump_.Read("flash.bin"), installation_ / "MC1.TXT", "-ti-txt",
                                               dump_.Path()),
            "");

  const history::HistoryLines file = history::ReadHistoryLines(history::DefaultHistoryPath());
  ASSERT_EQ(file.lines.size(), 1u);
  const history::ChainVerdict verdict = history::VerifyChain(file.lines);
  EXPECT_TRUE(verdict.Ok()) << verdict.reason << "\n" << file.lines[0];
  int rows = -1;
  QString note;
  window_->SetHistoryDialogObserver([&](HistoryDialog& dialog) {
    rows = dialog.Table()->rowCount();
    note = dialog.Note();
    dialog.reject();
  });
  window_->findChild<QAction*>("UpdateHistory")->trigger();
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();
  // The run's port threads end before the locale is put back: setlocale
  // must not race with them.
  window_->AttachForm(nullptr);
  form_.reset();
}

}  // namespace
}  // namespace ui_qt

namespace ui_qt {
namespace {

// Closing the window while a boot loader has the line.
struct CloseCase {
  const char* name;
  bool german;
  const char* question;     // how the question before closing begins
  const char* yes;          // the caption of its button that closes all the same
  const char* interrupted;  // the run's last word
  const char* abort;        // the sample's abort text, first line
};

class WindowCloseTest : public WindowUpdateTest, public ::testing::WithParamInterface<CloseCase> {};

// The user insists: the run stops at its safe point as for Ctrl+C (the boot
// loader back at its own rate), the log area and the record say the run was
// interrupted, not what the area showed before, and the window closes after.
TEST_P(WindowCloseTest, ClosingWhileProgrammingAsksThenStopsTheRunAndRecordsTheInterruption) {
  const updater::testing::TempInstallation dataHome;
  const ScopedDataHome historyInDataHome(dataHome.Path());
  const CloseCase& c = GetParam();
  german_ = c.german;
  closing_ = true;
  whileProgramming_ = [this] { window_->close(); };
  RunUpdate("1.10", QMessageBox::Yes);
  const std::string log = window_->LogText().toStdString();
  ASSERT_TRUE(window_->WindowClosed()) << log;
  EXPECT_EQ(form_->Outcome(), RunOutcome::Interrupted) << log;

  ASSERT_EQ(boxes_.size(), 1u) << log;
  EXPECT_TRUE(boxes_[0].contains(QString("|") + c.question)) << boxes_[0].toStdString();
  EXPECT_EQ(clicked_[0], c.yes);
  EXPECT_EQ(log.rfind(c.interrupted, 0), 0u) << log;
  EXPECT_NE(log.find(c.abort), std::string::npos) << log;

  const history::HistoryLines file = history::ReadHistoryLines(history::DefaultHistoryPath());
  ASSERT_EQ(file.lines.size(), 1u);
  std::string error;
  const std::optional<history::HistoryRecord> record = history::ParseRecordLine(file.lines[0], error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->outcome, history::Outcome::Interrupted);
  EXPECT_EQ(record->message.rfind(c.interrupted, 0), 0u) << record->message;
  EXPECT_NE(record->message.find(c.abort), std::string::npos) << record->message;

  // Stopped at a frame boundary and set back to 9600 bit/s: the next run
  // finds the boot loader where it expects it; the new firmware never ran.
  const std::string state = DumpShowing("\"line_baud\": 9600,");
  EXPECT_NE(state.find("\"line_baud\": 9600,"), std::string::npos) << state;
  EXPECT_EQ(state.find("\"firmware_version\": \"1.20\""), std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowCloseTest,
    ::testing::Values(CloseCase{"English", false, "The instrument is being programmed.", "&Yes",
                                "The run was interrupted by the user.", "Programming was aborted."},
                      CloseCase{"German", true, "Das Ger\u00e4t wird gerade programmiert.", "&Ja",
                                "Der Vorgang wurde vom Benutzer unterbrochen.",
                                "Die Programmierung wurde abgebrochen."}),
    [](const auto& info) { return std::string(info.param.name); });

// The user answers No: the programming goes on to its end and the window stays.
TEST_F(WindowUpdateTest, ClosingWhileProgrammingAnsweredNoLetsTheUpdateFinish) {
  whileProgramming_ = [this] { window_->close(); };
  RunUpdate("1.10", QMessageBox::No);
  ASSERT_EQ(form_->Outcome(), RunOutcome::Succeeded) << window_->LogText().toStdString();
  EXPECT_FALSE(window_->WindowClosed());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].startsWith("Exit the updater|The instrument is being programmed.")) << boxes_[0].toStdString();
  EXPECT_EQ(clicked_[0], "&No");
  const std::string state = DumpShowing("\"firmware_version\": \"1.20\"");
  EXPECT_NE(state.find("\"firmware_version\": \"1.20\""), std::string::npos) << state;
}

}  // namespace
}  // namespace ui_qt

namespace ui_qt {
namespace {

// A German installation on a German desktop: the run's end reads German in
// the title, the status bar and the log area, and the captions come from
// Update.Deu.
TEST_F(WindowUpdateTest, AGermanRunEndsInGermanEverywhereTheUserReads) {
  const ScopedGermanLocale germanDesktop;
  ASSERT_TRUE(germanDesktop.Active()) << germanDesktop.Problem();
  german_ = true;
  RunUpdate("1.10", QMessageBox::No);
  ASSERT_EQ(form_->Outcome(), RunOutcome::Succeeded) << window_->LogText().toStdString();
  EXPECT_TRUE(titleWhileProgramming_.startsWith("Update [ ")) << titleWhileProgramming_.toStdString();
  EXPECT_EQ(window_->windowTitle(), "Download :");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Update [beendet]");
  EXPECT_EQ(window_->StatusPanelText(4), "Update [beendet]");
  EXPECT_TRUE(window_->LogText().contains(QString::fromUtf8("Download erfolgreich ausgeführt !")))
      << window_->LogText().toStdString();
  EXPECT_EQ(window_->findChild<QAction*>("SaveRunLog")->text(), "&Protokoll des Laufs speichern...");
  EXPECT_EQ(window_->findChild<QAction*>("UpdateEnd")->text(), "&Beenden");
  // The run's port threads end before the locale is put back.
  window_->AttachForm(nullptr);
  form_.reset();
}

}  // namespace
}  // namespace ui_qt
