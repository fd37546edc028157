#pragma once
// The console's form of the window's instructions.
//
// The run's texts are the window's: "press OK", "Confirm with the
// Ok-button!", "Exit the Windows program under File/Exit.". In a terminal
// there is no button to press and no menu to leave, so the console shows
// what to do there instead; the window keeps its own texts.
#include <string>
#include <string_view>

namespace console {

/// `line` (UTF-8, one line) with each window instruction, in either language,
/// replaced by what to do in a terminal; other text as it is.
std::string TerminalWording(std::string_view line);

}  // namespace console
