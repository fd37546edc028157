// Every exit code the README lists is also in --help and in the man page: a
// script writer reads whichever is at hand.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ui/console/console_options.h"

namespace console {
namespace {

using Codes = std::set<int>;

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void AddNumbers(const std::string& text, Codes& codes) {
  static const std::regex number("[0-9]+");
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
    codes.insert(std::stoi(it->str()));
}

// The codes that head an entry of the section that starts at the line
// `heading`: each line that `entry` matches adds the numbers of its group 1.
// The section ends at a line that `end` matches.
Codes EntryCodes(const std::string& text, const std::string& heading, const std::regex& entry,
                 const std::regex& end) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line != heading) {
  }
  Codes codes;
  std::string previous;
  while (std::getline(lines, line) && !std::regex_search(line, end)) {
    std::smatch match;
    const std::string pair = previous + "\n" + line;
    if (std::regex_search(pair, match, entry)) AddNumbers(match[1].str(), codes);
    previous = line;
  }
  return codes;
}

TEST(ExitCodeDocs, HelpAndManPageListEveryExitCodeOfTheReadme) {
  // README: "| 130, 143 | interrupted ... |" rows of the table under its heading.
  const Codes readme = EntryCodes(ReadSourceFile("README.md"), "Exit codes of the console run:",
                                  std::regex("\n\\| ([0-9, ]+) \\|"), std::regex("^[^|]+$"));
  // --help: "  130, 143  interrupted ..." up to the blank line.
  const Codes help = EntryCodes(HelpText(), "Exit codes:", std::regex("\n  ([0-9]+(, [0-9]+)*)  "),
                                std::regex("^$"));
  // man page: the tag line after each .TP of EXIT STATUS (".B 6", ".BR 130 \", \" 143").
  const Codes man = EntryCodes(ReadSourceFile("packaging/man/instrument-updater.1"), ".SH EXIT STATUS",
                               std::regex("^\\.TP\n\\.BR? (.*)$"), std::regex("^\\.SH "));
  for (const int code : {0, 1, 2, 3, 4, 5, 6, 130, 143}) EXPECT_TRUE(readme.count(code)) << "README " << code;
  for (const int code : readme) {
    EXPECT_TRUE(help.count(code)) << "--help lacks exit code " << code;
    EXPECT_TRUE(man.count(code)) << "the man page lacks exit code " << code;
  }
}

}  // namespace
}  // namespace console
