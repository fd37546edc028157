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

#include "history/history_reading.h"
#include "history/history_report.h"
#include "run/bilingual_text.h"
#include "ui/qt/qt_message_loop.h"
#include "ui/qt/qt_text.h"

namespace ui_qt {
namespace {

using updater::BiText;

constexpr BiText<40> kHistoryTitle{{"Verlauf der Updates", "Update history"}};
constexpr BiText<40> kExportCsv{{"CSV exportieren...", "Export CSV..."}};
constexpr BiText<40> kClose{{"Schlie\xDF" "en", "Close"}};
constexpr BiText<80> kNoHistory{{"Noch kein Update aufgezeichnet.", "No update recorded yet."}};
constexpr BiText<60> kCannotWrite{{"Kann nicht geschrieben werden:", "Cannot write:"}};
constexpr BiText<80> kCannotRead{{"Der Verlauf kann nicht gelesen werden: %1 (%2)",
                                  "The history cannot be read: %1 (%2)"}};
constexpr BiText<160> kChainBroken{
    {"Die Kette des Verlaufs ist unterbrochen: ein Eintrag wurde ge\xE4ndert, entfernt oder eingef\xFCgt, "
     "oder ein Lauf endete beim Schreiben.",
     "The history's chain is broken: a record was changed, removed or inserted, or a run ended while writing "
     "one."}};
constexpr BiText<20> kLine{{"Zeile %1: ", "line %1: "}};
constexpr BiText<40> kNotRecord{{"kein Eintrag (%1)", "not a record: %1"}};
constexpr BiText<80> kFirstHasPrev{{"der erste Eintrag nennt einen Vorg\xE4nger: ein Eintrag davor wurde entfernt",
                                    "the first record has a prev: a record before it was removed"}};
constexpr BiText<120> kPrevMismatch{
    {"passt nicht zu Zeile %1: diese Zeile wurde ge\xE4ndert, oder hier wurde eine Zeile entfernt oder "
     "eingef\xFCgt",
     "prev does not match line %1: that line was changed, or a line was removed or inserted here"}};
// By history::Outcome, in its order.
constexpr std::array<BiText<20>, 5> kOutcomes = {{
    {{"aktualisiert", "updated"}},
    {{"bereits aktuell", "current"}},
    {{"abgelehnt", "declined"}},
    {{"fehlgeschlagen", "failed"}},
    {{"unterbrochen", "interrupted"}},
}};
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

QString BreakText(const history::ChainVerdict& verdict, int language) {
  using Break = history::ChainVerdict::Break;
  QString text = ToQt(kLine.Pick(language)).arg(verdict.line);
  switch (verdict.kind) {
    case Break::NotRecord: return text + ToQt(kNotRecord.Pick(language)).arg(ShownUtf8ToQt(verdict.detail));
    case Break::FirstHasPrev: return text + ToQt(kFirstHasPrev.Pick(language));
    case Break::PrevMismatch: return text + ToQt(kPrevMismatch.Pick(language)).arg(verdict.line - 1);
    case Break::None: break;
  }
  return text;
}

// The outcome in the window's language; the file keeps its key word.
QString CellText(const history::Column& column, const history::HistoryRecord& record, int language) {
  if (std::string_view(column.heading) == "Outcome")
    return ToQt(kOutcomes[static_cast<std::size_t>(record.outcome)].Pick(language));
  return ShownUtf8ToQt(column.text(record));
}

QString NoteText(const history::HistoryReading& reading, const std::string& path, int language) {
  using State = history::HistoryReading::State;
  if (reading.state == State::Unreadable)
    return ToQt(kCannotRead.Pick(language)).arg(ShownUtf8ToQt(path), ShownUtf8ToQt(reading.cause));
  if (reading.state == State::NoHistory) return ToQt(kNoHistory.Pick(language));
  if (reading.breaks.empty()) return {};
  QStringList lines{ToQt(kChainBroken.Pick(language))};
  for (const history::ChainVerdict& verdict : reading.breaks) lines << BreakText(verdict, language);
  return lines.join('\n');
}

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
  buttons->button(QDialogButtonBox::Close)->setText(ToQt(kClose.Pick(language)));
  exportButton_ = buttons->addButton(ToQt(kExportCsv.Pick(language)), QDialogButtonBox::ActionRole);
  exportButton_->setObjectName("ExportCsv");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(exportButton_, &QPushButton::clicked, this, [this] { ExportCsv(); });
  layout->addWidget(buttons);

  history::HistoryReading reading = history::ReadHistory(path);
  note_->setText(NoteText(reading, path, language));
  note_->setVisible(!note_->text().isEmpty());
  records_ = std::move(reading.records);
  recordLines_ = std::move(reading.recordLines);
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
  // Newest first: the last line of the file is the first row. Each row is
  // headed by its line in the file, the number the note and --history use.
  QStringList lineNumbers;
  for (std::size_t row = 0; row < records_.size(); ++row) {
    const std::size_t index = records_.size() - 1 - row;
    const history::HistoryRecord& record = records_[index];
    lineNumbers << QString::number(recordLines_[index]);
    for (std::size_t column = 0; column < columns.size(); ++column) {
      auto* item = new QTableWidgetItem(CellText(columns[column], record, language_));
      // The cell names the files; the tip adds their sizes and hashes.
      if (std::string_view(columns[column].heading) == "Files")
        item->setToolTip(ShownUtf8ToQt(history::FilesText(record)));
      table_->setItem(static_cast<int>(row), static_cast<int>(column), item);
    }
  }
  table_->setVerticalHeaderLabels(lineNumbers);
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
