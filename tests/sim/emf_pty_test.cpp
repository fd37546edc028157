// The emf preset on a real pseudo-terminal: the updater's side follows the
// line from the firmware's 9600 bit/s to the boot loader's 115200 and back,
// sends an image by XMODEM-CRC, and the dump shows what arrived.
#include <termios.h>

#include <string>

#include "pty_client_fixture.h"
#include "sim/emf_image.h"
#include "xmodem_sender.h"

namespace sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class EmfPty : public PtyClientFixture {
 protected:
  void SetUp() override {
    InstrumentConfig config = *FindPreset("emf");
    config.bootMs = 20000;    // time enough to set the line back before the firmware reports
    config.emf->startMs = 0;  // its start is a unit test's business
    ASSERT_NO_FATAL_FAILURE(Serve(std::move(config)));
  }
};

TEST_F(EmfPty, UpdateAcrossTheRateSwitchEndsUpInTheDump) {
  FirmwareImageRecipe recipe;
  recipe.version = "1.10";
  recipe.codeSize = 0x1000;
  const Bytes file = BuildEmfImage(recipe);
  const Bytes padded = PaddedEmfImage(file);

  SetLine(B9600);
  ASSERT_EQ(Ask("A.1111\r\n", 3), "!\r\n");
  ASSERT_EQ(Ask("A.1250#7\r\n", 8), "A.1250\r\n");
  EXPECT_EQ(Ask("A.2051\r\n", 8).find("I.251"), std::string::npos)
      << "the loader listens at 115200";
  SetLine(B115200);
  ::tcflush(slave_, TCIOFLUSH);  // the rest of the noise
  ASSERT_EQ(Ask("A.2051\r\n", 12), "I.251#1.05\r\n");
  ASSERT_EQ(Ask("u", 1), "C");
  for (const Bytes& block : XmodemBlocks(padded)) ASSERT_EQ(Ask(block, 1), "\x06");
  ASSERT_EQ(Ask(Bytes{kEot}, 1), "\x06");
  EXPECT_EQ(Ask("c", 13).substr(0, 7), "I.1205#");
  ASSERT_EQ(Ask("r", 0), "");
  AwaitCommand("r");  // taken at 115200 before the line goes back, as the updater waits
  SetLine(B9600);
  EXPECT_EQ(Ask("", 19), "Firmware 1.10\r\n!\r\n");

  StopServer();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(DumpFile("received.bin"), std::string(padded.begin(), padded.end()));
  EXPECT_EQ(DumpFile("flash.bin"), std::string(padded.begin(), padded.end() - 6));
  const std::string state = DumpFile("state.json");
  EXPECT_NE(state.find("\"firmware_version\": \"1.10\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"running\": \"firmware\""), std::string::npos) << state;
}

}  // namespace
}  // namespace sim::test
