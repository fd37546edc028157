#pragma once
// The texts the window output writes by itself. Windows-1252.
#include "run/bilingual_text.h"

namespace updater::texts {

// Placeholder NAME when the device record holds no device name.
inline constexpr BiText<20> kDefaultDeviceName{{"Ger\xE4t", "device"}};
// Application title and status panel 4 at the end of a run.
inline constexpr BiText<20> kUpdateReady{{"Update [beendet]", "Update [ready]"}};

}  // namespace updater::texts
