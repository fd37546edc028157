// The man pages list what --help of each program lists: its options, and for
// the simulator its presets and the actions it takes on standard input. A
// roff request glued to the end of a text line prints as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::set<std::string>;

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string HelpOf(const std::string& program) {
  std::string text;
  // instrument-image has no --help of its own: it shows its usage on the
  // error stream for any command line it does not take.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((program + " --help 2>&1").c_str(), "r"),
                                                   ::pclose);
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    text.append(buffer, got);
  return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// roff's "\-" is a plain hyphen in a name.
std::string Unescaped(std::string text) {
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

void AddOptions(const std::string& text, Names& names) {
  static const std::regex option("--[a-z][a-z-]*[a-z]");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    names.insert(it->str());
}

// The lines of the man page from the line `from` to the next line that starts with `to`.
std::vector<std::string> ManSection(const std::string& page, const std::string& from,
                                    const std::string& to) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : LinesOf(page)) {
    if (inside && line.rfind(to, 0) == 0) break;
    if (inside) section.push_back(line);
    if (line.rfind(from, 0) == 0) inside = true;
  }
  return section;
}

// The options a man page defines: the tag line after each .TP of OPTIONS.
Names ManOptions(const std::string& page) {
  Names names;
  std::string previous;
  for (const std::string& line : ManSection(page, ".SH OPTIONS", ".SH ")) {
    if (previous == ".TP") AddOptions(Unescaped(line), names);
    previous = line;
  }
  return names;
}

// The tags (".B name") of the .TP entries in `lines`.
Names ManTags(const std::vector<std::string>& lines) {
  Names names;
  std::string previous;
  for (const std::string& line : lines) {
    if (previous == ".TP" && line.rfind(".B ", 0) == 0) names.insert(Unescaped(line.substr(3)));
    previous = line;
  }
  return names;
}

TEST(ManPages, UpdaterOptionsAreThoseOfItsHelp) {
  // --help: the option column of the lines under "Options:".
  Names help;
  bool options = false;
  for (const std::string& line : LinesOf(HelpOf(INSTRUMENT_UPDATER))) {
    if (line == "Options:")
      options = true;
    else if (options && line.empty())
      break;
    else if (options && line.rfind("  -", 0) == 0)
      AddOptions(line.substr(0, 23), help);
  }
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(ManOptions(ReadSourceFile("packaging/man/instrument-updater.1")), help);
}

TEST(ManPages, SimulatorPresetsActionsAndOptionsAreThoseOfItsHelp) {
  const std::string helpText = HelpOf(INSTRUMENT_SIM);
  Names helpPresets, helpActions, helpOptions;
  bool usage = true;  // the usage lines come first
  bool actions = false;
  for (const std::string& line : LinesOf(helpText)) {
    usage = usage && line.rfind("Prints", 0) != 0;
    if (usage) AddOptions(line, helpOptions);
    if (line.rfind("presets:", 0) == 0) {
      std::istringstream names(line.substr(8));
      for (std::string name; names >> name;) helpPresets.insert(name);
    }
    if (actions && line.rfind("  ", 0) == 0)
      helpActions.insert(line.substr(2, line.find(':') - 2));
    else
      actions = line.rfind("actions", 0) == 0;
  }
  ASSERT_FALSE(helpPresets.empty());
  ASSERT_FALSE(helpActions.empty());

  const std::string page = ReadSourceFile("packaging/man/instrument-sim.1");
  EXPECT_EQ(ManTags(ManSection(page, ".BI \\-\\-preset", ".RE")), helpPresets);
  EXPECT_EQ(ManTags(ManSection(page, "Standard input takes", ".PP")), helpActions);
  EXPECT_EQ(ManOptions(page), helpOptions);
}

TEST(ManPages, ImageCommandsLayoutsAndOptionsAreThoseOfItsUsage) {
  const std::string usage = HelpOf(INSTRUMENT_IMAGE);
  const std::string synopsis = [] {
    std::string text;
    for (const std::string& line :
         ManSection(ReadSourceFile("packaging/man/instrument-image.1"), ".SH SYNOPSIS", ".SH "))
      text += Unescaped(line) + "\n";
    return text;
  }();
  const auto matches = [](const std::string& text, const std::regex& pattern) {
    Names names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
      names.insert((*it)[1]);
    return names;
  };
  static const std::regex command("instrument-image ([a-z]+)");
  static const std::regex layout("\\b(msp430-classic|msp430-5xx|lab|emf|m16|pic32)\\b");
  Names usageOptions, manOptions;
  AddOptions(usage, usageOptions);
  AddOptions(synopsis, manOptions);
  ASSERT_FALSE(usageOptions.empty()) << usage;
  EXPECT_EQ(matches(synopsis, command), matches(usage, command));
  EXPECT_EQ(matches(synopsis, layout), matches(usage, layout));
  EXPECT_EQ(manOptions, usageOptions);
}

TEST(ManPages, RequestsStandOnLinesOfTheirOwn) {
  static const std::regex gluedRequest(R"(\S\.(br|PP|TP|IP|SH|RS|RE)\s*$)");
  for (const char* page : {"instrument-updater.1", "instrument-sim.1", "instrument-image.1"}) {
    int number = 0;
    for (const std::string& line : LinesOf(ReadSourceFile(std::string("packaging/man/") + page))) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, gluedRequest)) << page << ":" << number << ": " << line;
    }
  }
}

}  // namespace
