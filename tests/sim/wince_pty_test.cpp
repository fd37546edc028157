// A whole file copy to the WinCE instrument over a real pseudo-terminal: a
// scripted updater written from the wire format raises the line, copies two
// files (one block disturbed on the way and sent again), gives the line back
// and sets the clock; the files in the dump must equal what was sent.
#include <termios.h>

#include <algorithm>
#include <string>

#include "pty_client_fixture.h"
#include "wince_bench.h"

namespace sim::test {
namespace {

class WincePty : public PtyClientFixture {
 protected:
  void SetUp() override {
    FaultPlan faults;
    faults.Add(*ParseFault("corrupt:frame@2"));
    ASSERT_NO_FATAL_FAILURE(Serve(*FindPreset("wince"), std::move(faults)));
  }

  // Header, blocks of up to 2000 bytes (each sent again after reply 261 "2"), end of file.
  void Copy(std::string_view name, std::uint32_t date, const Bytes& content) {
    ASSERT_EQ(AskLine(WinceHeader(name, date, content.size())), "!\r\n");
    for (std::size_t at = 0; at < content.size(); at += 2000) {
      const std::size_t length = std::min<std::size_t>(2000, content.size() - at);
      const Bytes frame = WinceFrame(Bytes(content.begin() + at, content.begin() + at + length));
      std::string answer = AskLine(frame);
      if (answer == "I.261#2\r\n") answer = AskLine(frame);
      ASSERT_EQ(answer, "!\r\n") << name << " at " << at;
    }
    ASSERT_EQ(AskLine("A.1202\r\n"), "!\r\n");
  }
};

TEST_F(WincePty, CopiesFilesAtTheRaisedRateAndRunsOnAtItsOwn) {
  const Bytes app = Pattern(4500, 3);
  const Bytes dll = Pattern(4000, 4);
  SetLine(B9600);
  EXPECT_EQ(AskLine("\r\n\r\nA.1111\r\n"), "!\r\n");
  EXPECT_EQ(AskLine("A.2100\r\n"), "I.2011#1.00\r\n");
  EXPECT_EQ(AskLine("A.1000\r\n"), "!\r\n");
  EXPECT_EQ(AskLine("A.1300#38400\r\n"), "!\r\n");
  SetLine(B38400);
  Copy("APP.EXE", 0x5B8A6000, app);
  Copy("HELPER.DLL", 0x5B8A6001, dll);
  EXPECT_EQ(AskLine("A.1203\r\n"), "!\r\n");
  EXPECT_EQ(AskLine("A.1300#9600\r\n"), "!\r\n");
  SetLine(B9600);
  EXPECT_EQ(AskLine("A.1600#46000.500000\r\n"), "!\r\n");
  StopServer();
  EXPECT_EQ(result_, 0);
  EXPECT_TRUE(DumpFile("wince/APP.EXE") == AsText(app));
  EXPECT_TRUE(DumpFile("wince/HELPER.DLL") == AsText(dll));
  const std::string state = DumpFile("state.json");
  EXPECT_NE(state.find("\"clock\": \"46000.500000\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"line_baud\": 9600"), std::string::npos) << state;
  EXPECT_NE(state.find(
                "\"dos_date_time\": 1535795201, \"date\": \"2025-12-10 12:00:02\", \"size\": 4000"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("\"naks\": 1"), std::string::npos) << "one disturbed block: " << state;
}

}  // namespace
}  // namespace sim::test
