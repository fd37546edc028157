#pragma once
// HistoryDialog: Help > "Verlauf der Updates..." ("Update history..."): the
// update history as a table, newest first, each row headed by its line in
// the file, with a button that exports it as
// CSV (oldest first, every key, as --history --csv writes it). It reads the
// file when it opens and never writes to it. Main thread only.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "history/history_record.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui_qt {

class QtMessageLoop;

class HistoryDialog final : public QDialog {
 public:
  /// Reads the history at `path`; `language` 0 German, 1 English.
  HistoryDialog(QtMessageLoop& loop, const std::string& path, int language, QWidget* parent);

  /// Replaces the file dialog of the export (tests): returns the path, empty
  /// for cancel.
  void SetCsvFileChooser(std::function<QString()> chooser) { csvFileChooser_ = std::move(chooser); }

  QTableWidget* Table() const { return table_; }
  QPushButton* ExportButton() const { return exportButton_; }
  /// What is said above the table: where the chain is broken, that the file
  /// cannot be read, or that there is no history yet; empty when all is well.
  QString Note() const;

 private:
  void Fill();
  void ExportCsv();
  QString AskForCsvFile();

  QtMessageLoop& loop_;
  int language_;
  std::vector<history::HistoryRecord> records_;  // oldest first, as in the file
  std::vector<std::size_t> recordLines_;         // the line of each record in the file
  std::function<QString()> csvFileChooser_;
  QLabel* note_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* exportButton_ = nullptr;
};

}  // namespace ui_qt
