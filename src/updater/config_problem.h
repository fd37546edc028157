#pragma once
// Why a configuration file could not be read, in the user's language: the
// start-up's own message names neither the file nor the folder, and a user who
// is told only "missing" looks for the wrong thing when the file is there but
// unreadable.
#include <string>

namespace updater {

/// "NAME: REASON.\r\nFolder: FOLDER" for the file `name` looked for in
/// `folder` (its reason read from the file system now).
std::string ConfigFileProblem(const std::string& folder, const std::string& name, int language);

/// Why `folder` cannot be the installation folder ("the folder does not
/// exist", ...); empty when nothing is wrong with it.
std::string FolderProblem(const std::string& folder, int language);

/// The start-up's own message is German only: in another language its
/// meaning follows it as a line of its own ("...\r\n"); empty in German.
std::string ConfigMissingInLanguage(int number, int language);

}  // namespace updater
