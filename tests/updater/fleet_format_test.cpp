// The pieces of `--all` that need no process: the progress line format, the
// line assembler, what the parent makes of a worker's events and end, the
// screen's lines and summary, and the command line of a fleet.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/console/console_options.h"
#include "ui/console/fleet_app.h"
#include "ui/console/fleet_screen.h"
#include "ui/console/fleet_worker.h"
#include "ui/console/line_assembler.h"
#include "ui/console/progress_line.h"

namespace console {
namespace {

TEST(ProgressLine, WritesWhatItReadsBackOnOneLine) {
  ProgressLine line("log");
  line.Set("text", "Abbruch \"A\"\r\nbei 50 %\t\\ \x01 \xC3\xBC").Set("percent", -42);
  const std::string json = line.ToJson();
  EXPECT_EQ(json.find('\n'), std::string::npos);
  const auto back = ProgressLine::Parse(json + "\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Event(), "log");
  EXPECT_EQ(back->Text("text"), line.Text("text"));
  EXPECT_EQ(back->Number("percent"), -42);
  EXPECT_EQ(back->Number("text"), std::nullopt);
}

TEST(ProgressLine, ReadsEscapesAndRefusesWhatIsNoFlatObject) {
  struct Case {
    const char* line;
    bool valid;
    const char* text;  // the value of "k" when valid and a text
  };
  const Case cases[] = {
      {R"({"k":"a\u00fcb"})", true, "a\xC3\xBC" "b"},
      {R"( { "k" : "\ud83d\ude00" , "n" : 7 } )", true, "\xF0\x9F\x98\x80"},
      {R"({"k":"\/\b"})", true, "/\b"},
      {R"({})", true, ""},
      {R"({"k":"x"} trailing)", false, ""},
      {R"({"k":1.5})", false, ""},
      {R"({"k":true})", false, ""},
      {R"({"k":{"a":1}})", false, ""},
      {R"({"k":"\ude00"})", false, ""},
      {R"({"k":"\q"})", false, ""},
      {R"({"k":"open)", false, ""},
      {R"({"k":99999999999999999999})", false, ""},
      {"{\"k\":\"tab\there\"}", false, ""},
      {R"(["k"])", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto parsed = ProgressLine::Parse(c.line);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.line;
    if (parsed && c.valid) {
      EXPECT_EQ(parsed->Text("k"), c.text) << c.line;
    }
  }
}

TEST(LineAssembler, GivesWholeLinesWhateverThePiecesAndBoundsALongOne) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;  // including what Finish gives
  };
  const Case cases[] = {
      {{"one\ntwo\n"}, {"one", "two"}},
      {{"o", "ne\r", "\ntw", "o"}, {"one", "two"}},
      {{"\n\n"}, {"", ""}},
      {{"abcdefghij\n"}, {"abcdefgh", "ij"}},
      {{"abcd", "efghij", "kl\n"}, {"abcdefgh", "ijkl"}},
      {{"12345678\n"}, {"12345678"}},
  };
  for (const Case& c : cases) {
    LineAssembler assembler(8);
    std::vector<std::string> lines;
    const auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    for (const std::string& piece : c.pieces) assembler.Feed(piece, sink);
    assembler.Finish(sink);
    EXPECT_EQ(lines, c.lines) << c.pieces.front();
  }
}

FleetPort PortWith(int com, const std::vector<std::string>& events) {
  FleetPort port;
  port.com = com;
  port.path = "/dev/ttyUSB" + std::to_string(com - 1);
  for (const std::string& event : events) port.Apply(*ProgressLine::Parse(event));
  return port;
}

const std::vector<std::string> kIdentified = {
    R"({"event":"phase","phase":"identify"})",
    R"({"event":"identity","instrument":"Meter C1"})",
    R"({"event":"identity","serial":"08150001"})",
    R"({"event":"identity","version":"1.10"})",
    R"({"event":"identity","offered":"1.20"})",
};

TEST(FleetPort, StatusLineShowsWhatIsKnownAndTheEndDecidesTheOutcome) {
  std::vector<std::string> programming = kIdentified;
  programming.push_back(R"({"event":"phase","phase":"program"})");
  programming.push_back(R"({"event":"progress","percent":42})");
  const FleetPort port = PortWith(2, programming);
  EXPECT_EQ(StatusLine(port), "COM2  /dev/ttyUSB1  Meter C1  08150001  program 42%");
  EXPECT_EQ(StatusLine(PortWith(1, {})), "COM1  /dev/ttyUSB0  search");
  EXPECT_EQ(port.downloadMinutes, -1);
  EXPECT_EQ(PortWith(2, {R"({"event":"identity","offered":"1.20","minutes":17})"}).downloadMinutes, 17)
      << "the worker's limit follows its estimate";

  // The worker's "end" event names the outcome and it is taken as it is,
  // whatever the versions look like; without one the exit code decides.
  struct Case {
    std::vector<std::string> events;
    int exitCode;
    PortOutcome outcome;
  };
  const auto ending = [](std::string end) {
    std::vector<std::string> events = kIdentified;
    events.push_back(std::move(end));
    return events;
  };
  const Case cases[] = {
      {ending(R"({"event":"end","exit":0,"outcome":"updated"})"), 0, PortOutcome::Updated},
      {ending(R"({"event":"end","exit":2,"outcome":"current","version_before":"2.00,1.30",)"
              R"("version_offered":"2.00 / 1.30"})"),
       2, PortOutcome::Current},
      {ending(R"({"event":"end","exit":2,"outcome":"declined"})"), 2, PortOutcome::NotProgrammed},
      {ending(R"({"event":"end","exit":143,"outcome":"interrupted"})"), 143, PortOutcome::Interrupted},
      {ending(R"({"event":"end","exit":1,"outcome":"exploded"})"), 1, PortOutcome::Failed},
      {kIdentified, 2, PortOutcome::NotProgrammed}, {{}, 3, PortOutcome::NotFound},
      {kIdentified, 1, PortOutcome::Failed},        {kIdentified, 4, PortOutcome::Failed},
      {kIdentified, 130, PortOutcome::Interrupted}, {kIdentified, 143, PortOutcome::Interrupted},
  };
  for (const Case& c : cases) {
    FleetPort ended = PortWith(3, c.events);
    ended.Ended(c.exitCode, FleetPort::Clock::now());
    EXPECT_EQ(ended.outcome, c.outcome) << c.exitCode << " " << (c.events.empty() ? "" : c.events.back());
  }

  // The end's versions replace what the identity events showed.
  FleetPort updated = PortWith(3, ending(R"({"event":"end","exit":0,"outcome":"updated","version_before":"1.10",)"
                                         R"("version_after":"1.20","version_offered":"1.20"})"));
  updated.Ended(0, FleetPort::Clock::now());
  EXPECT_EQ(updated.versionBefore + " " + updated.versionNow + " " + updated.offered, "1.10 1.20 1.20");

  // An update whose record knows no version before (the instrument was found
  // in its boot loader) shows it as unknown, not as the version reported
  // afterwards by the confirming identification.
  FleetPort fromBootLoader = PortWith(3, ending(R"({"event":"end","exit":0,"outcome":"updated",)"
                                                R"("version_after":"1.20","version_offered":"1.20"})"));
  fromBootLoader.Ended(0, FleetPort::Clock::now());
  EXPECT_EQ(VersionChange(fromBootLoader), "? -> 1.20");
}

TEST(FleetScreen, SummaryHasARowPerPortAndTheFailureTextUnderAFailedOne) {
  std::vector<std::string> updatedEvents = kIdentified;
  updatedEvents.push_back(R"({"event":"identity","version":"1.20"})");
  FleetPort updated = PortWith(1, updatedEvents);
  updated.byId = "/dev/serial/by-id/usb-FTDI_A1-if00-port0";
  updated.Ended(0, updated.started + std::chrono::seconds(35));
  std::vector<std::string> failedEvents = kIdentified;
  failedEvents.push_back(R"({"event":"log","text":"Frame 3 unanswered."})");
  failedEvents.push_back(R"({"event":"clear"})");
  failedEvents.push_back(R"({"event":"log","text":"Programming was aborted.\rSwitch the meter off."})");
  FleetPort failed = PortWith(2, failedEvents);
  failed.instrument = "Leitfähigkeit";  // columns line up by characters, not bytes
  failed.Ended(1, failed.started + std::chrono::seconds(12));
  FleetPort held = PortWith(3, {});
  held.outcome = PortOutcome::Skipped;
  held.note = "held by minicom (pid 77)";

  const std::string table = SummaryTable({updated, failed, held}, FleetPort::Clock::now());
  EXPECT_EQ(table,
            "port  device                                    instrument     serial    version       outcome  time\n"
            "COM1  /dev/serial/by-id/usb-FTDI_A1-if00-port0  Meter C1       08150001  1.10 -> 1.20  updated  35 s\n"
            "COM2  /dev/ttyUSB1                              Leitfähigkeit  08150001  1.10          failed   12 s\n"
            "    Programming was aborted.\n"
            "    Switch the meter off.\n"
            "COM3  /dev/ttyUSB2                              -              -         -             skipped  -\n"
            "    held by minicom (pid 77)\n");
  EXPECT_EQ(PrefixedLine(failed, "[program]"), "COM2  [program]");
}

// A narrow terminal gives up the device, then the instrument, then the
// serial number; port, phase and percent always stay.
TEST(FleetScreen, NarrowStatusLinesKeepPortPhaseAndPercent) {
  FleetPort port = PortWith(2, kIdentified);
  port.Apply(*ProgressLine::Parse(R"({"event":"phase","phase":"program"})"));
  port.Apply(*ProgressLine::Parse(R"({"event":"progress","percent":42})"));
  port.byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0";
  const struct {
    std::size_t width;
    const char* line;
  } cases[] = {
      {0, "COM2  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0  Meter C1  08150001  program 42%"},
      {49, "COM2  Meter C1  08150001  program 42%"},
      {30, "COM2  08150001  program 42%"},
      {20, "COM2  program 42%"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLine(port, c.width), c.line) << c.width;
  // A family's next pass starts again at 0 %: named, it keeps its place on a narrow line.
  port.Apply(*ProgressLine::Parse(R"({"event":"progress","percent":3})"));
  EXPECT_EQ(StatusLine(port, 49), "COM2  Meter C1  08150001  program pass 2 3%");
  EXPECT_EQ(StatusLine(port, 30), "COM2  program pass 2 3%");
  std::ostringstream out;
  FleetScreen screen(out, true, 50);
  screen.Redraw({port});
  EXPECT_NE(out.str().find("program pass 2 3%"), std::string::npos) << out.str();
}

// The outcome of a port is shown once at the end: in the table, not also in
// the status block left above it.
TEST(FleetScreen, EachOutcomeOnceAtTheEnd) {
  for (const bool terminal : {true, false}) {
    FleetPort port = PortWith(1, kIdentified);
    port.Ended(2, FleetPort::Clock::now());
    std::ostringstream out;
    FleetScreen screen(out, terminal, 80);
    screen.Redraw({port});
    const std::size_t blockEnd = out.str().size();
    screen.Summary({port});
    // On a terminal the status block goes (the cursor up over it, erased to
    // the end) before the table is written.
    const std::string end = out.str().substr(blockEnd);
    if (terminal) EXPECT_EQ(end.substr(0, 8), "\033[1A\r\033[J");
    const std::string shown = terminal ? end : out.str();
    const std::size_t first = shown.find("not programmed");
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.find("not programmed", first + 1), std::string::npos) << terminal << shown;
  }
}

TEST(FleetExitCode, FailedBeforeNoneFoundBeforeLeftByDecision) {
  const auto with = [](std::vector<PortOutcome> outcomes) {
    std::vector<FleetPort> ports(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) ports[i].outcome = outcomes[i];
    return ports;
  };
  using O = PortOutcome;
  EXPECT_EQ(FleetExitCode(with({O::Updated, O::Current, O::NotFound, O::Skipped}), 0), 0);
  EXPECT_EQ(FleetExitCode(with({O::Updated, O::Failed, O::NotProgrammed}), 0), 1);
  EXPECT_EQ(FleetExitCode(with({O::NotFound, O::Skipped}), 0), 3);
  EXPECT_EQ(FleetExitCode(with({}), 0), 3);
  EXPECT_EQ(FleetExitCode(with({O::Updated, O::NotProgrammed}), 0), 2);
  EXPECT_EQ(FleetExitCode(with({O::Updated, O::Interrupted}), SIGINT), 130);
}

TEST(FleetWorker, LogNamesPortListsAndArguments) {
  EXPECT_EQ(PortLogName("run.log", "COM3"), "run.COM3.log");
  EXPECT_EQ(PortLogName("logs.d/run", "COM3"), "logs.d/run.COM3");
  EXPECT_EQ(PortLogName("/tmp/.log", "COM1"), "/tmp/.log.COM1");
  FleetPort port;
  port.com = 3;
  port.path = "/dev/ttyUSB0";
  EXPECT_EQ(WorkerPortList(port), ",,/dev/ttyUSB0");
  ConsoleOptions options;
  options.answers = Answers::No;
  options.logFile = "run.log";
  options.debug = true;
  EXPECT_EQ(WorkerArguments(options, port, "/opt/inst"),
            (std::vector<std::string>{"--console", "--no", "--progress-fd", "3", "--dir", "/opt/inst", "--log",
                                      "run.COM3.log", "--debug", "--leave-current"}));
  // --yes answers the run's questions; a current instrument is written again only when forced.
  options.answers = Answers::Yes;
  options.force = true;
  options.logFile.clear();
  options.debug = false;
  EXPECT_EQ(WorkerArguments(options, port, ""),
            (std::vector<std::string>{"--console", "--yes", "--progress-fd", "3"}));
}

TEST(FleetOptions, AllNeedsAnAnswerAndRefusesWhatChoosesOneRun) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the error, "" when valid
  };
  const Case cases[] = {
      {{"--all", "--yes"}, ""},
      {{"--all", "--no", "--ports", "/dev/a,/dev/b"}, ""},
      {{"--all"}, "--all needs --yes or --no"},
      {{"--all", "--yes", "--identify"}, "no --identify"},
      {{"--all", "--yes", "--model", "1"}, "no --identify, --model or --lab"},
      {{"--all", "--no", "--lab"}, "--lab"},
      {{"--progress-fd", "2"}, "invalid value"},
      {{"--progress-fd", "x"}, "invalid value"},
      {{"--console", "--progress-fd", "3"}, ""},
      {{"--all", "--yes", "--force"}, ""},
      {{"--console", "--yes", "--force"}, "--force goes with --all"},
      {{"--all", "--yes", "--force", "--leave-current"}, "exclude each other"},
      {{"--all", "--no", "--force"}, "--force needs --yes"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    if (*c.error == '\0') {
      EXPECT_EQ(parsed.error, "") << c.args.front();
    } else {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
  }
  EXPECT_TRUE(ParseCommandLine({"--all", "--yes"}).options.console);
}

}  // namespace
}  // namespace console
