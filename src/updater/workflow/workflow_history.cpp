// TWorkflow: what the update history learns of a run as it goes: the
// instrument and its port, the files before they are sent, and the moment
// programming begins (a version reported after it is the version after).
#include <filesystem>

#include "platform/files.h"
#include "updater/workflow/workflow.h"

namespace updater {

void TWorkflow::ProgrammingBegins() {
  programmingBegun_ = true;
  form_.History().ProgrammingBegun();
}

std::string_view TWorkflow::FamilyName() {
  switch (FileType()) {
    case FT_TXT:
      return Msp430LoaderKind() == loaders::LoaderKind::Bsl430 ? "MSP430 classic boot loader"
                                                               : "MSP430 5xx boot loader";
    case FT_BIN: return "EMF boot loader";
    case FT_EXE: return "WinCE transfer";
    case FT_MOT: return "S-records, outside programmer";
    case FT_HEX: return "Intel HEX, outside programmer";
    default: return "";
  }
}

std::string TWorkflow::FoundPortPath() {
  const serial::TComPort* port = FoundPortObject();
  return port ? port->DevicePath(form_.Ports().PortNumber(form_.FoundPort()) - 1) : std::string();
}

void TWorkflow::RecordIdentity() { form_.History().Identified(Record(), FamilyName(), FoundPortPath()); }

void TWorkflow::RecordSentFiles(const std::vector<loaders::FirmwareFile>& files) {
  for (const loaders::FirmwareFile& file : files) {
    // The classic loader's RAM patch goes only to the one boot-loader version
    // that needs it, which is learnt later; it is a helper, not firmware.
    if (file.kind == loaders::FirmwareKind::BslPatch) continue;
    const std::string path = platform::ResolveCaseless(form_.Paths().workDir, file.name);
    if (std::filesystem::is_regular_file(path)) form_.History().FileSent(file.name, path);
  }
}

}  // namespace updater
