// The history dialog in both languages: where the chain is broken (by the
// line in the file, which also heads each row), an unreadable file, no
// history, and the outcomes in the window's language.
#include "ui/qt/history_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "../updater/temp_installation.h"
#include "history/history_record.h"
#include "history/sha256.h"
#include "run/bilingual_text.h"
#include "ui/qt/qt_message_loop.h"

namespace ui_qt {
namespace {

using updater::testing::TempInstallation;

// Records with these outcomes, chained as an append chains them.
std::vector<std::string> ChainedLines(const std::vector<history::Outcome>& outcomes) {
  std::vector<std::string> lines;
  for (const history::Outcome outcome : outcomes) {
    history::HistoryRecord record;
    record.time = "2024-05-06T14:03:1" + std::to_string(lines.size()) + "+02:00";
    record.outcome = outcome;
    record.prev = lines.empty() ? std::string() : history::Sha256Hex(lines.back());
    lines.push_back(history::RecordLine(record));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class HistoryDialogTest : public ::testing::Test {
 protected:
  QtMessageLoop loop_;
  const TempInstallation dir_;
};

TEST_F(HistoryDialogTest, NotesWhereTheChainBreaksByTheLineThatHeadsItsRow) {
  const std::vector<std::string> lines = ChainedLines(
      {history::Outcome::Updated, history::Outcome::Failed, history::Outcome::Updated});
  // A blank line between the first two records, the last one cut short.
  dir_.Write("history.jsonl", Joined({lines[0], "", lines[1], lines[2].substr(0, 30)}));
  const struct {
    int language;
    std::vector<const char*> says;
  } cases[] = {
      {updater::kGerman,
       {"Die Kette des Verlaufs ist unterbrochen", "Zeile 3: passt nicht zu Zeile 2",
        "Zeile 4: kein Eintrag ("}},
      {updater::kEnglish,
       {"The history's chain is broken", "line 3: prev does not match line 2",
        "line 4: not a record: "}},
  };
  for (const auto& c : cases) {
    const HistoryDialog dialog(loop_, dir_ / "history.jsonl", c.language, nullptr);
    for (const char* text : c.says)
      EXPECT_TRUE(dialog.Note().contains(QString::fromUtf8(text))) << dialog.Note().toStdString();
    // Newest first, each row headed by its line, so "line 3" is the row headed 3.
    const QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), "3");
    EXPECT_EQ(table->verticalHeaderItem(1)->text(), "1");
  }
}

TEST_F(HistoryDialogTest, OutcomesAndButtonsAreInTheWindowsLanguage) {
  dir_.Write("history.jsonl",
             Joined(ChainedLines({history::Outcome::Updated, history::Outcome::Current,
                                  history::Outcome::Declined, history::Outcome::Failed,
                                  history::Outcome::Interrupted})));
  const struct {
    int language;
    std::vector<const char*> outcomesNewestFirst;
    const char* close;
  } cases[] = {
      {updater::kGerman,
       {"unterbrochen", "fehlgeschlagen", "abgelehnt", "bereits aktuell", "aktualisiert"},
       "Schließen"},
      {updater::kEnglish, {"interrupted", "failed", "declined", "current", "updated"}, "Close"},
  };
  for (const auto& c : cases) {
    const HistoryDialog dialog(loop_, dir_ / "history.jsonl", c.language, nullptr);
    EXPECT_EQ(dialog.Note(), "");
    const QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->rowCount(), 5);
    const int outcomeColumn = 7;
    for (int row = 0; row < 5; ++row)
      EXPECT_EQ(table->item(row, outcomeColumn)->text(),
                QString::fromUtf8(c.outcomesNewestFirst[row]));
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Close)->text(), QString::fromUtf8(c.close));
  }
}

TEST_F(HistoryDialogTest, SaysWhenThereIsNoHistoryOrItCannotBeRead) {
  ASSERT_EQ(::mkdir((dir_ / "folder.jsonl").c_str(), 0700), 0);
  const struct {
    const char* file;
    int language;
    const char* says;
  } cases[] = {
      {"missing.jsonl", updater::kGerman, "Noch kein Update aufgezeichnet."},
      {"missing.jsonl", updater::kEnglish, "No update recorded yet."},
      {"folder.jsonl", updater::kGerman, "Der Verlauf kann nicht gelesen werden: "},
      {"folder.jsonl", updater::kEnglish, "The history cannot be read: "},
  };
  for (const auto& c : cases) {
    const HistoryDialog dialog(loop_, dir_ / c.file, c.language, nullptr);
    EXPECT_TRUE(dialog.Note().startsWith(QString::fromUtf8(c.says))) << dialog.Note().toStdString();
    EXPECT_EQ(dialog.Table()->rowCount(), 0);
    EXPECT_FALSE(dialog.ExportButton()->isEnabled());
  }
  const HistoryDialog unreadable(loop_, dir_ / "folder.jsonl", updater::kEnglish, nullptr);
  EXPECT_TRUE(unreadable.Note().contains(QString::fromStdString(dir_ / "folder.jsonl")));
}

}  // namespace
}  // namespace ui_qt
