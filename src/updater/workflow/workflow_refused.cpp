// TWorkflow: an instrument this installation has no firmware for. The user
// sees what it told about itself (the run searched the right port, but the
// instrument on it is another one), and the history keeps it as declined.
#include "updater/workflow/workflow.h"
#include "updater/workflow/workflow_texts.h"

namespace updater {
namespace {

void AppendPiece(std::string& text, std::string_view label, std::string_view value) {
  if (value.empty()) return;
  if (!text.empty()) text.append(", ");
  text.append(label).append(value);
}

}  // namespace

void TWorkflow::RefuseWrongDevice(bool nameKnown) {
  const DeviceRecord& record = Record();
  std::string name(record.DeviceNumber.view());
  if (nameKnown && !record.DeviceName.empty()) name.append("  [").append(record.DeviceName.view()).append("]");
  View().SetIdentityField(IdentityField::Name, name);
  View().SetIdentityField(IdentityField::Serial, record.SerialNumber);
  View().SetIdentityField(IdentityField::Pcb, ToldPcbNumber());
  View().SetIdentityField(IdentityField::Version, record.InstrumentVersionText);
  RecordIdentity();
  View().MessageBox(std::string(Output().Pick(texts::kWrongDevice)).append(FoundText(nameKnown)),
                    Output().Pick(texts::kCaptionFehler), BoxIcon::Error, BoxButtons::Ok);
  ListKnownTypes();
}

std::string TWorkflow::FoundText(bool nameKnown) {
  const DeviceRecord& record = Record();
  std::string found;
  if (nameKnown) AppendPiece(found, "", record.DeviceName.view());
  AppendPiece(found, Output().Pick(texts::kFoundDeviceNumber), record.DeviceNumber.view());
  AppendPiece(found, Output().Pick(texts::kFoundSerial), record.SerialNumber.view());
  AppendPiece(found, Output().Pick(texts::kFoundVersion), record.InstrumentVersionText.view());
  return found.empty() ? found : std::string(Output().Pick(texts::kFoundLead)).append(found);
}

}  // namespace updater
