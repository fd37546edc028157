// The server on a real pseudo-terminal: the updater's side opens the slave,
// sets its line and talks; the dump files follow.
#include <termios.h>

#include <string>

#include "pty_client_fixture.h"

namespace sim {
namespace {

class PtyServerTest : public test::PtyClientFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Serve(*FindPreset("msp430-classic"))); }
};

TEST_F(PtyServerTest, AnswersAtItsRateAndKeepsTheDump) {
  SetLine(B9600);
  EXPECT_EQ(Ask("\r\n\r\nA.1111\r\n", 3), "!\r\n");
  EXPECT_EQ(Ask("A.2001\r\n", 11), "I.21#1.10\r\n");
  StopServer();
  EXPECT_EQ(result_, 0);
  const std::string state = DumpFile("state.json");
  EXPECT_NE(state.find("\"running\": \"firmware\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"commands\": [\"A.1111\", \"A.2001\"]"), std::string::npos) << state;
  const std::string flash = DumpFile("flash.bin");
  ASSERT_EQ(flash.size(), 0x10000u);
  EXPECT_EQ(flash.substr(0x1080, 5), std::string("1.10\0", 5));
  EXPECT_EQ(static_cast<unsigned char>(flash[0x0FF0]), 0xFF) << "only flash is dumped";
}

TEST_F(PtyServerTest, AtAWrongRateOnlyNoiseComesBack) {
  SetLine(B4800);
  const std::string reply = Ask("A.1111\r\n", 8);
  EXPECT_FALSE(reply.empty());
  EXPECT_EQ(reply.find('!'), std::string::npos);
  SetLine(B9600, {.twoStopBits = false});
  EXPECT_EQ(Ask("A.1111\r\n", 8).find('!'), std::string::npos);
}

// A pty's drain returns at once, so the updater may switch its side before
// the simulator has read the last frame sent at the old settings; on a real
// line that frame had left before the switch. Sent after the switch, a frame
// is noise.
TEST_F(PtyServerTest, AFrameSentJustBeforeTheLineChangesIsHeardOneSentAfterIsNot) {
  SetLine(B9600);
  ASSERT_EQ(Ask("A.1111\r\n", 3), "!\r\n");
  const std::string before = "A.2001\r\n";
  ASSERT_NO_FATAL_FAILURE(Write(before));
  SetLine(B4800);
  // Its answer arrives whole if it left before the switch, else as noise.
  const std::string answer = Ask("", 1);
  ASSERT_FALSE(answer.empty());
  EXPECT_TRUE(answer.front() == 'I' || answer.find('I') == std::string::npos) << answer;
  EXPECT_EQ(Ask("A.2002\r\n", 8).find('I'), std::string::npos);
  StopServer();
  const std::string state = DumpFile("state.json");
  EXPECT_NE(state.find("\"commands\": [\"A.1111\", \"A.2001\"]"), std::string::npos) << state;
}

}  // namespace
}  // namespace sim
