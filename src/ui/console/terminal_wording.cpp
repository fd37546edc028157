#include "ui/console/terminal_wording.h"

namespace console {
namespace {

struct Rewording {
  std::string_view window;
  std::string_view terminal;
};

// Longer phrases first: one may hold a shorter one.
constexpr Rewording kRewordings[] = {
    // The start text: the console searches as soon as it starts.
    {"switch it on and press OK.", "switch it on; the search starts by itself."},
    {"schalten Sie es ein und drücken Sie OK.", "schalten Sie es ein; die Suche beginnt von selbst."},
    // Abort texts: the next attempt is the console's question to start again, or a new run.
    {"Then press OK to start again.", "Then start the update again."},
    {"Starten Sie dann mit OK erneut.", "Starten Sie dann das Update erneut."},
    {"Close the window program with File/Exit and start the program for a new download",
     "Start the update again for a new download."},
    {"Beenden Sie das Windows-Programm unter Datei/Beenden und starten Sie das Programm erneut für eine "
     "Neuprogrammierung.",
     "Starten Sie das Update erneut für eine Neuprogrammierung."},
    // Success texts: the console ends by itself.
    {"Exit the Windows program under File/Exit.", "instrument-updater ends by itself."},
    {"Close the window program with File/Exit.", "instrument-updater ends by itself."},
    {"Beenden Sie das Windows-Programm unter Datei/Beenden.", "instrument-updater beendet sich von selbst."},
    // The boot-loader hint: no box waits for the user.
    {"Confirm with the Ok-button!", "The search goes on by itself."},
    {"Bestätigen Sie dies danach mit dem Ok-Button!", "Danach sucht das Programm von selbst weiter."},
};

}  // namespace

std::string TerminalWording(std::string_view line) {
  std::string text(line);
  for (const Rewording& r : kRewordings) {
    for (std::size_t at = text.find(r.window); at != std::string::npos; at = text.find(r.window, at + r.terminal.size()))
      text.replace(at, r.window.size(), r.terminal);
  }
  return text;
}

}  // namespace console
