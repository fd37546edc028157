#include "history/history_record.h"

#include <gtest/gtest.h>

#include "german_locale.h"
#include "history/history_report.h"

namespace history {
namespace {

HistoryRecord SampleRecord() {
  HistoryRecord r;
  r.time = "2024-05-06T14:03:11+02:00";
  r.user = "tech";
  r.host = "bench-2";
  r.updaterVersion = "1.0.0";
  r.installation = "/opt/instruments/ph";
  r.port = "/dev/ttyUSB0";
  r.portId = "usb-FTDI_FT232R_A1-if00-port0";
  r.instrument = "Meter \"C1\", \xC3\xA4";  // quote, comma and UTF-8
  r.deviceNumber = "28101";
  r.serial = "12345678";
  r.pcb = "28101";
  r.versionBefore = "1.07";
  r.versionOffered = "1.08";
  r.versionAfter = "1.08";
  r.family = "MSP430 classic";
  r.files = {{"MC1.TXT", 1234, std::string(64, 'a')}, {"Patch.TXT", 10, std::string(64, 'b')}};
  r.outcome = Outcome::Failed;
  r.message = "line 1\r\nline\t2 \\ \x01 end";
  r.seconds = 12.34;
  r.prev = std::string(64, 'c');
  return r;
}

TEST(HistoryRecord, LineReadsBackAsWritten) {
  const HistoryRecord r = SampleRecord();
  const std::string line = RecordLine(r);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  std::string error;
  const std::optional<HistoryRecord> back = ParseRecordLine(line, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(RecordLine(*back), line);
  EXPECT_EQ(back->instrument, r.instrument);
  EXPECT_EQ(back->message, r.message);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[0].name, "MC1.TXT");
  EXPECT_EQ(back->files[0].bytes, 1234u);
  EXPECT_EQ(back->outcome, Outcome::Failed);
  EXPECT_DOUBLE_EQ(back->seconds, 12.3);
}

// Bytes that are not UTF-8 (a Windows-1252 name that slipped through) are
// escaped, so the line stays valid UTF-8 and still reads.
TEST(HistoryRecord, BytesThatAreNotUtf8AreEscaped) {
  HistoryRecord r = SampleRecord();
  r.instrument = "Ger\xE4t";
  const std::string line = RecordLine(r);
  EXPECT_NE(line.find("Ger\\u00e4t"), std::string::npos);
  std::string error;
  const std::optional<HistoryRecord> back = ParseRecordLine(line, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->instrument, "Ger\xC3\xA4t");
}

// The reader takes what the writer makes and nothing else.
TEST(HistoryRecord, RefusesWhatTheWriterNeverMakes) {
  const std::string good = RecordLine(SampleRecord());
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string line = good;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty line", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"text behind", good + " "},
      {"blank between tokens", replaced("\"user\":", "\"user\": ")},
      {"unknown key", replaced("\"user\":", "\"who\":")},
      {"key twice", replaced("\"user\":\"tech\"", "\"user\":\"tech\",\"user\":\"x\"")},
      {"missing key", replaced("\"user\":\"tech\",", "")},
      {"number for a text", replaced("\"serial\":\"12345678\"", "\"serial\":12345678")},
      {"unknown outcome", replaced("\"failed\"", "\"maybe\"")},
      {"negative seconds", replaced("\"seconds\":12.3", "\"seconds\":-1.0")},
      {"literal true", replaced("\"seconds\":12.3", "\"seconds\":true")},
      {"short prev", replaced(std::string(64, 'c'), "abc")},
      {"bad file hash", replaced(std::string(64, 'a'), "xyz")},
      {"file without size", replaced("\"bytes\":1234,", "")},
      {"raw control byte", replaced("\"tech\"", "\"te\x01" "ch\"")},
      {"bad escape", replaced("\"tech\"", "\"te\\qch\"")},
      {"not UTF-8", replaced("\"tech\"", "\"te\xFF" "ch\"")},
      {"nested array", replaced("\"bytes\":1234", "\"bytes\":[]")},
  };
  for (const auto& [what, line] : cases) {
    std::string error;
    EXPECT_FALSE(ParseRecordLine(line, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

TEST(HistoryReport, CsvHasEveryKeyAndQuotesWhatNeedsIt) {
  const std::string csv = FormatCsv({SampleRecord()});
  const std::string header = csv.substr(0, csv.find("\r\n"));
  EXPECT_EQ(header,
            "time,user,host,updater_version,installation,port,port_id,instrument,device_number,serial,pcb,"
            "version_before,version_offered,version_after,family,files,outcome,message,seconds,prev");
  EXPECT_NE(csv.find(",\"Meter \"\"C1\"\", \xC3\xA4\","), std::string::npos);
  EXPECT_NE(csv.find("\"line 1\r\nline\t2"), std::string::npos);
  EXPECT_NE(csv.find("MC1.TXT (1234 bytes, sha256 " + std::string(64, 'a') + "); Patch.TXT"), std::string::npos);
}

// A cell a spreadsheet would run as a formula is written as text: a single
// quote in front, inside the quotes. Others stay as they were.
TEST(HistoryReport, CsvCellsThatLookLikeFormulasAreText) {
  const std::pair<std::string, std::string> cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+2", "\"'+1+2\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\t=1", "\"'\t=1\""},
      {"\r=1", "\"'\r=1\""},
      {"14120331", "14120331"},
      {"a=b", "a=b"},
  };
  for (const auto& [serial, cell] : cases) {
    HistoryRecord r = SampleRecord();
    r.serial = serial;
    const std::string csv = FormatCsv({r});
    EXPECT_NE(csv.find(",28101," + cell + ",28101,"), std::string::npos) << serial << "\n" << csv;
  }
}

// The window runs the program under the user's locale, where the C library
// writes and reads a decimal comma: the record's seconds still read and write
// with a point, so the line stays JSON and the reader takes it.
TEST(HistoryRecord, SecondsIgnoreTheLocale) {
  const ScopedGermanLocale german;
  ASSERT_TRUE(german.Active()) << german.Problem();
  const std::string line = RecordLine(SampleRecord());
  EXPECT_NE(line.find("\"seconds\":12.3,"), std::string::npos) << line;
  std::string error;
  const std::optional<HistoryRecord> back = ParseRecordLine(line, error);
  ASSERT_TRUE(back) << error;
  EXPECT_DOUBLE_EQ(back->seconds, 12.3);
  EXPECT_NE(FormatTable({*back}).find("  12.3  "), std::string::npos);
  EXPECT_NE(FormatCsv({*back}).find(",12.3,"), std::string::npos);
}

TEST(HistoryReport, TableAlignsColumnsByCharacters) {
  HistoryRecord second = SampleRecord();
  second.instrument = "X";
  const std::string table = FormatTable({SampleRecord(), second});
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < table.size();) {
    const std::size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Time", 0), 0u);
  // The column after the instrument starts at the same character in each row,
  // although the first row's name holds a two-byte character.
  const auto deviceColumn = [](const std::string& line, const std::string& from) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.find(from); ++i) chars += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return chars;
  };
  EXPECT_EQ(deviceColumn(lines[0], "Device"), deviceColumn(lines[1], "28101"));
  EXPECT_EQ(deviceColumn(lines[1], "28101"), deviceColumn(lines[2], "28101"));
  EXPECT_LT(lines[1].find("1.07"), lines[1].find("1.08")) << lines[1];
  EXPECT_EQ(lines[1].find('\r'), std::string::npos);
}

}  // namespace
}  // namespace history
