#include "loaders/emf_texts.h"

#include "core/text_helpers.h"
#include "loaders/loader_texts.h"
#include "run/bilingual_text.h"

namespace loaders {
namespace {

using updater::BiText;

constexpr std::int32_t kStepBootLoaderError = 0;

constexpr BiText<140> kTookThenSilent{{
    "Der Bootloader hat TAKEN von COUNT Bl\xF6" "cken angenommen und antwortet seitdem nicht mehr.",
    "The boot loader took TAKEN of COUNT blocks and then stopped answering.",
}};
constexpr BiText<140> kTookThenRefused{{
    "Der Bootloader hat TAKEN von COUNT Bl\xF6" "cken angenommen; auch die Wiederholungen sind nicht gelungen.",
    "The boot loader took TAKEN of COUNT blocks; the repeated attempts failed as well.",
}};

}  // namespace

std::string EmfFailureText(const EmfTransferState& state, int language) {
  if (!state.bootLoaderAnswered) return std::string(StepErrorText(kStepNotAvailable, language));
  std::string detail((state.fellSilent ? kTookThenSilent : kTookThenRefused).Pick(language));
  detail = core::ReplaceAll(detail, "TAKEN", std::to_string(state.blocksTaken));
  detail = core::ReplaceAll(detail, "COUNT", std::to_string(state.blockCount));
  return std::string(StepErrorText(kStepBootLoaderError, language)) + "\r\n" + detail;
}

}  // namespace loaders
