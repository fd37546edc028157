#include "ui/qt/history_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <fstream>
#include <string_view>

#include "history/history_file.h"
#include "history/history_report.h"
#include "run/bilingual_text.h"
#include "ui/qt/qt_message_loop.h"
#include "ui/qt/qt_text.h"

namespace ui_qt {
namespace {

using updater::BiText;

constexpr BiText<40> kHistoryTitle{{"Verlauf der Updates", "Update history"}};
constexpr BiText<40> kExportCsv{{"CSV exportieren...", "Export CSV..."}};
constexpr BiText<80> kNoHistory{{"Noch kein Update aufgezeichnet.", "No update recorded yet."}};
constexpr BiText<80> kNotRecords{{"Zeilen, die kein Eintrag sind:", "Lines that are not records:"}};
constexpr BiText<60> kCannotWrite{{"Kann nicht geschrieben werden:", "Cannot write:"}};
// The headings of history::ReportColumns, in its order.
constexpr std::array<BiText<20>, 13> kHeadings = {{
    {{"Zeit", "Time"}},
    {{"Ger\xE4t", "Instrument"}},
    {{"Ger\xE4tenummer", "Device"}},
    {{"Seriennummer", "Serial"}},
    {{"Vorher", "Before"}},
    {{"Angeboten", "Offered"}},
    {{"Nachher", "After"}},
    {{"Ergebnis", "Outcome"}},
    {{"Benutzer", "User"}},
    {{"Port", "Port"}},
    {{"Sekunden", "Seconds"}},
    {{"Dateien", "Files"}},
    {{"Meldung", "Message"}},
}};

}  // namespace

HistoryDialog::HistoryDialog(QtMessageLoop& loop, const std::string& path, int language, QWidget* parent)
    : QDialog(parent), loop_(loop), language_(language) {
  setObjectName("UpdateHistoryDialog");
  setWindowTitle(ToQt(kHistoryTitle.Pick(language)));
  auto* layout = new QVBoxLayout(this);
  note_ = new QLabel(this);
  note_->setObjectName("HistoryNote");
  note_->setTextFormat(Qt::PlainText);  // it may quote lines of the file
  note_->setWordWrap(true);
  layout->addWidget(note_);
  table_ = new QTableWidget(this);
  table_->setObjectName("HistoryTable");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(table_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  exportButton_ = buttons->addButton(ToQt(kExportCsv.Pick(language)), QDialogButtonBox::ActionRole);
  exportButton_->setObjectName("ExportCsv");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(exportButton_, &QPushButton::clicked, this, [this] { ExportCsv(); });
  layout->addWidget(buttons);

  const history::HistoryLines file = history::ReadHistoryLines(path);
  QStringList problems;
  if (!file.error.empty()) problems << QString::fromStdString(file.error);
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    std::string error;
    if (auto record = history::ParseRecordLine(file.lines[i], error)) {
      records_.push_back(std::move(*record));
    } else {
      problems << QStringLiteral("%1: %2").arg(i + 1).arg(ShownUtf8ToQt(error));
    }
  }
  if (!problems.isEmpty()) note_->setText(ToQt(kNotRecords.Pick(language)) + "\n" + problems.join('\n'));
  else if (records_.empty()) note_->setText(ToQt(kNoHistory.Pick(language)));
  note_->setVisible(!note_->text().isEmpty());
  Fill();
  resize(900, 400);
}

QString HistoryDialog::Note() const { return note_->text(); }

void HistoryDialog::Fill() {
  const std::vector<history::Column>& columns = history::ReportColumns();
  table_->setColumnCount(static_cast<int>(columns.size()));
  QStringList headings;
  for (std::size_t i = 0; i < columns.size(); ++i)
    headings << (i < kHeadings.size() ? ToQt(kHeadings[i].Pick(language_)) : QString(columns[i].heading));
  table_->setHorizontalHeaderLabels(headings);
  table_->setRowCount(static_cast<int>(records_.size()));
  // Newest first: the last line of the file is the first row.
  for (std::size_t row = 0; row < records_.size(); ++row) {
    const history::HistoryRecord& record = records_[records_.size() - 1 - row];
    for (std::size_t column = 0; column < columns.size(); ++column) {
      auto* item = new QTableWidgetItem(ShownUtf8ToQt(columns[column].text(record)));
      // The cell names the files; the tip adds their sizes and hashes.
      if (std::string_view(columns[column].heading) == "Files")
        item->setToolTip(ShownUtf8ToQt(history::FilesText(record)));
      table_->setItem(static_cast<int>(row), static_cast<int>(column), item);
    }
  }
  table_->resizeColumnsToContents();
  exportButton_->setEnabled(!records_.empty());
}

void HistoryDialog::ExportCsv() {
  const QString chosen = csvFileChooser_ ? csvFileChooser_() : AskForCsvFile();
  if (chosen.isEmpty()) return;
  std::ofstream out(QFile::encodeName(chosen).toStdString(), std::ios::binary | std::ios::trunc);
  out << history::FormatCsv(records_);
  out.flush();
  if (out) return;
  QMessageBox box(QMessageBox::Warning, windowTitle(), ToQt(kCannotWrite.Pick(language_)) + " " + chosen,
                  QMessageBox::Ok, this);
  loop_.RunModal(box);
}

QString HistoryDialog::AskForCsvFile() {
  QFileDialog dialog(this, ToQt(kExportCsv.Pick(language_)), QDir::current().filePath(QStringLiteral("history.csv")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
  if (loop_.RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace ui_qt
