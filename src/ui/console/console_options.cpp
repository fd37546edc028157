#include "ui/console/console_options.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/serial_port_map.h"

namespace console {
namespace {

constexpr const char* kProgramVersion = "instrument-updater " UPDATER_VERSION;

// Read as UPDATER_PORTS is: an empty entry leaves its COM number unused
// (",,/dev/ttyUSB0" is COM3). A list without any path is no list.
bool ReadPorts(const std::string& value, std::vector<std::string>& ports) {
  ports = platform::ParsePortList(value);
  return std::any_of(ports.begin(), ports.end(), [](const std::string& path) { return !path.empty(); });
}

bool ReadModel(const std::string& value, int& model) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '3') return false;
  model = value[0] - '0';
  return true;
}

// Descriptors 0..2 are the standard streams; the channel is another one.
bool ReadProgressFd(const std::string& value, int& fd) {
  if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  fd = std::stoi(value);
  return fd > 2;
}

// Questions cannot be asked one at a time for several instruments, and the
// options that choose what one run does make no sense for all of them.
std::string CheckFleetOptions(const ConsoleOptions& o) {
  if (!o.all) return {};
  if (o.answers == Answers::Ask)
    return "--all needs --yes or --no: questions cannot be asked for several instruments at once";
  if (o.identify || o.model >= 0 || o.lab) return "--all updates what it finds: no --identify, --model or --lab";
  if (o.progressFd >= 0) return "--all shows its own progress: no --progress-fd";
  return {};
}

using Flag = std::function<void(ConsoleOptions&)>;
using Valued = std::function<bool(ConsoleOptions&, const std::string&)>;

const std::map<std::string, Flag>& Flags() {
  static const std::map<std::string, Flag> flags{
      {"--console", [](ConsoleOptions& o) { o.console = true; }},
      {"--help", [](ConsoleOptions& o) { o.help = true; }},
      {"-h", [](ConsoleOptions& o) { o.help = true; }},
      {"--version", [](ConsoleOptions& o) { o.version = true; }},
      {"--yes", [](ConsoleOptions& o) { o.answers = Answers::Yes; }},
      {"--no", [](ConsoleOptions& o) { o.answers = Answers::No; }},
      {"--debug", [](ConsoleOptions& o) { o.debug = true; }},
      {"--no-version-check", [](ConsoleOptions& o) { o.noVersionCheck = true; }},
      {"--lab", [](ConsoleOptions& o) { o.lab = true; }},
      {"--list-ports", [](ConsoleOptions& o) { o.listPorts = true; }},
      {"--identify", [](ConsoleOptions& o) { o.identify = o.console = true; }},
      {"--history", [](ConsoleOptions& o) { o.history = true; }},
      {"--csv", [](ConsoleOptions& o) { o.csv = true; }},
      {"--verify-history", [](ConsoleOptions& o) { o.verifyHistory = true; }},
      {"--all", [](ConsoleOptions& o) { o.all = o.console = true; }},
      {"--force", [](ConsoleOptions& o) { o.force = true; }},
      {"--leave-current", [](ConsoleOptions& o) { o.leaveCurrent = o.console = true; }},
  };
  return flags;
}

const std::map<std::string, Valued>& ValuedOptions() {
  static const std::map<std::string, Valued> options{
      {"--dir", [](ConsoleOptions& o, const std::string& v) { return !(o.dir = v).empty(); }},
      {"--ports",
       [](ConsoleOptions& o, const std::string& v) { return ReadPorts(v, o.ports); }},
      {"--model", [](ConsoleOptions& o, const std::string& v) { return ReadModel(v, o.model); }},
      {"--progress-fd", [](ConsoleOptions& o, const std::string& v) { return ReadProgressFd(v, o.progressFd); }},
      {"--log",
       [](ConsoleOptions& o, const std::string& v) {
         o.console = true;
         return !(o.logFile = v).empty();
       }},
  };
  return options;
}

std::string CheckCombination(const ConsoleOptions& o) {
  if (o.model >= 0 && o.lab) return "--model and --lab exclude each other";
  if (o.identify && (o.model >= 0 || o.lab))
    return "--identify searches the instrument: no --model or --lab";
  if (o.csv && !o.history) return "--csv goes with --history";
  if (o.history && o.verifyHistory) return "--history and --verify-history exclude each other";
  // A single run asks before it writes the version an instrument already has.
  if (o.force && !o.all) return "--force goes with --all: a single run asks before it writes the same version again";
  if (o.force && o.leaveCurrent) return "--force and --leave-current exclude each other";
  if (o.force && o.answers == Answers::No) return "--force needs --yes: --no declines writing the same version again";
  return {};
}

// Flags that contradict each other; last-one-wins would hide a slip in a script.
std::string CheckExclusiveFlags(const std::set<std::string>& given) {
  if (given.count("--yes") != 0 && given.count("--no") != 0) return "--yes and --no exclude each other";
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  ConsoleOptions& o = parsed.options;
  std::set<std::string> flagsGiven;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    const std::size_t eq = name.find('=');
    const bool inlineValue = eq != std::string::npos && name.rfind("--", 0) == 0;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (auto flag = Flags().find(name); flag != Flags().end() && !inlineValue) {
      flag->second(o);
      flagsGiven.insert(name);
      continue;
    }
    const auto valued = ValuedOptions().find(name);
    if (valued == ValuedOptions().end()) {
      parsed.error = "unknown option: " + args[i];
      return parsed;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (!valued->second(o, value)) {
      parsed.error = "invalid value for " + name + ": " + value;
      return parsed;
    }
  }
  parsed.error = CheckCombination(o);
  if (parsed.error.empty()) parsed.error = CheckExclusiveFlags(flagsGiven);
  if (parsed.error.empty() && !o.help && !o.version) parsed.error = CheckFleetOptions(o);
  return parsed;
}

std::string HelpText() {
  return R"(Usage: instrument-updater [--console] [options]

Updates the firmware of a measuring instrument connected to a serial port.
Without --console the window opens (when this build has one).

Options:
  --console            run in the terminal instead of the window
  --dir DIR            DIR is the installation: configuration (Update.ini,
                       ProgDevice.ini), firmware files and readme documents.
                       Default: configuration and firmware from the working
                       directory, the firmware list from the program's folder
  --ports PATH,...     use these serial devices as COM1, COM2, ... instead of
                       discovering the ports (same as UPDATER_PORTS; "," or
                       ":"; an empty entry leaves its number unused: ",,P" is
                       COM3); a device listed twice is refused
  --yes | --no         answer every question with Yes or No; without either a
                       question is asked on the terminal, and answered No
                       when there is no terminal
  --debug              show the commands and replies (debug mode)
  --no-version-check   also program an instrument with newer software
  --model N            program the instrument type N (0..3) of ProgDevice.ini
                       as the menu items "Multi 77x" .. "Cond 77x" do,
                       instead of searching the instrument
  --lab                program a Lab instrument (menu item "Lab XXX")
  --identify           search and identify the instrument as a run does, show
                       its identity, the version on offer and what the version
                       check would do, send it back to measuring and exit
                       without programming (implies --console)
  --log FILE           write everything the run does on the line to FILE as
                       it goes, each line with a millisecond time stamp:
                       commands, reply lines, boot-loader frames, line
                       settings, the result (implies --console; the window
                       offers Help > Save run log...)
  --all                update every instrument found on the ports (--ports, or
                       every serial port) at the same time, one worker per
                       port; needs --yes or --no; --log FILE writes one file
                       per port (FILE.COM3.log); a summary table at the end.
                       An instrument that has the offered version is left as
                       it is (outcome current), with --yes as with --no
  --force              with --all --yes: write instruments that have the
                       offered version again
  --leave-current      leave an instrument that has the offered version as it
                       is without asking (what --all's workers do without
                       --force)
  --progress-fd N      also write the run's progress to descriptor N, one
                       JSON object per line (see the README)
  --list-ports         list the serial ports in COM order with their device,
                       stable name, USB ids and state, then exit
  --history [--csv]    print the update history (every run that identified an
                       instrument), oldest first, as a table or as CSV, then
                       the lines that break its chain (exit 1)
  --verify-history     check that no record of the update history was changed,
                       removed or inserted: exit 0 when whole, 1 naming each
                       line that breaks the chain, 3 when there is no history
                       yet; both commands exit 4 when the file cannot be read
  --help               show this text
  --version            show the program version

Exit codes:
  0  the update finished successfully
  1  programming failed or was aborted
  2  not programmed by decision (wrong instrument, newer software, the user
     declined)
  3  no instrument found
  4  configuration error (Update.ini or ProgDevice.ini missing, no matching
     firmware file for --model or --lab)
  5  usage error
  6  internal error: an exception escaped the run (its message is shown)
  130, 143  interrupted (128 + the signal's number: 130 Ctrl+C, 143 SIGTERM):
       the run stops after the frame on the line; a second one ends the
       program at once
  (with --identify: 0 identified, 2 refused as the wrong device, 3 none found;
   a search with no port that can be opened ends at once with 3)
  (with --all: 0 every instrument found updated or already current, 1 any
   failed, 2 any left by decision, 3 none found; 5 without --yes or --no)

Examples:
  instrument-updater --console --dir /opt/instruments/ph --yes
  instrument-updater --identify --ports /dev/ttyUSB0
  instrument-updater --console --log update.log
  instrument-updater --list-ports
  instrument-updater --console --all --yes --log run.log
)";
}

std::string VersionText() { return std::string(kProgramVersion) + "\n"; }

}  // namespace console
