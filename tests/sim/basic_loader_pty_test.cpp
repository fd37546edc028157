// The Basic-Loader over a real pseudo-terminal: a scripted client that does
// what the updater does from reply 208 on (A.1220, then 19200 bit/s with
// RTS/CTS, the file in pieces of 2000 bytes), judged on the dumped flash
// against the file as an independent tool (srec_cat) reads it.
#include <termios.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "pty_client_fixture.h"
#include "sim/terminal_image.h"

namespace sim {
namespace {

constexpr std::size_t kPiece = 2000;

class BasicLoaderPtyTest : public test::PtyClientFixture {
 protected:
  void SetUp() override {
    InstrumentConfig config = *FindPreset("basic-loader");
    // Time enough (200 ms here) to switch the line after the "!" however busy the machine is.
    ASSERT_EQ(ApplySetting(config, "loader_start_ms=10000"), "");
    ASSERT_NO_FATAL_FAILURE(Serve(std::move(config)));
  }

  // The instrument's side up to the loader's request for S-records.
  void ReachTheLoader(bool rtsCts) {
    SetLine(B9600);
    Write("A.2005\r\n");
    ASSERT_NE(AwaitText("I.208#0\r\n").find("I.208#0\r\n"), std::string::npos);
    Write("A.1220\r\n");
    ASSERT_NE(AwaitText("!\r\n").find("!\r\n"), std::string::npos);
    SetLine(B19200, {.rtsCts = rtsCts});
    ASSERT_NE(AwaitText("Waiting for S-Record !\r\n").find("Waiting for S-Record !\r\n"), std::string::npos)
        << received_;
  }

  void SendFile(const std::string& file) {
    for (std::size_t at = 0; at < file.size(); at += kPiece) Write(std::string_view(file).substr(at, kPiece));
  }
};

TEST_F(BasicLoaderPtyTest, FlashHoldsTheFileAsSrecCatReadsIt) {
  if (std::system("srec_cat -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "srec_cat is not installed";
  const std::string file = TerminalSRecordFile({"1.30", 0x4010, 0x3000}, "L3_TermH.A37", 3);
  std::ofstream(DumpPath("L3_TermH.A37"), std::ios::binary) << file;
  ReachTheLoader(true);
  SendFile(file);
  EXPECT_NE(AwaitText("Flash-Memory (1) programmed !\r\n").find("programmed"), std::string::npos) << received_;
  StopServer();
  EXPECT_EQ(result_, 0);
  const std::string command = "srec_cat -disable-sequence-warnings " + DumpPath("L3_TermH.A37") +
                              " -motorola -fill 0xFF 0 0x100000 -o " + DumpPath("expected.bin") + " -binary";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string flash = DumpFile("flash.bin");
  ASSERT_EQ(flash.size(), 0x100000u);
  EXPECT_TRUE(flash == DumpFile("expected.bin")) << "flash.bin differs from the file";
  const std::string state = DumpFile("state.json");
  EXPECT_NE(state.find("\"second_version\": \"1.30\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"boot_loader_component\": 2"), std::string::npos) << state;
}

TEST_F(BasicLoaderPtyTest, APortWithoutRtsCtsOverrunsTheLoader) {
  ReachTheLoader(false);
  SendFile(TerminalSRecordFile({"1.30", 0x4010, 0x100}, "L3_TermH.A37", 3));
  EXPECT_NE(AwaitText("S-Record defect!\r\n").find("S-Record defect!\r\n"), std::string::npos) << received_;
}

}  // namespace
}  // namespace sim
