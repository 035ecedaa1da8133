// Private profile files on Windows: the system's functions, texts as Windows-1252.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/Profile.h"

namespace zk {
namespace {

class WindowsProfileTest : public ::testing::Test {
 protected:
  // Both the constructor and the destructor call ResetCurrentIniFile, so each test starts with no
  // remembered file. The tests pass "" as the file name to mean "the file named by an earlier
  // call", and without the reset one test's file would carry into the next.
  WindowsProfileTest() : ini_(dir_.File("Hostorix.ini")) { ResetCurrentIniFile(); }
  ~WindowsProfileTest() override { ResetCurrentIniFile(); }

  // dir_ is declared before ini_, so it is built first and ini_ can take its file path from it in
  // the constructor's initializer list. Swapping the two fields would make ini_ read an unbuilt
  // dir_.
  test::TempDir dir_;
  std::string ini_;
};

TEST_F(WindowsProfileTest, UmlautsGoThereAndBackAsWindows1252) {
  // The byte checks below assume each of these characters becomes one Windows-1252 byte in the
  // file, so the test stops here under any other ANSI code page.
  ASSERT_EQ(::GetACP(), 1252u) << "the texts cross in the ANSI code page, Windows-1252 here";
  WriteIniValue("Options", "Server", "m\u00FCller-stra\u00DFe.example \u20AC", ini_);
  // The empty file name writes to the file named on the line above.
  WriteIniValue("Options", "Interval", "4", "");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "m\u00FCller-stra\u00DFe.example \u20AC");
  // Section and key names match regardless of case: "OPTIONS"/"interval" find the value written as
  // "Options"/"Interval".
  EXPECT_EQ(ReadIniValue("OPTIONS", "interval", "-1", ""), "4");  // names without case
  const std::string bytes = test::ReadBytes(ini_).value_or("<none>");
  EXPECT_NE(bytes.find("[Options]"), std::string::npos) << bytes;
  // The literal is split after the "\xDF" escape because 'e' is a hex digit; in one literal the
  // escape would swallow it.
  EXPECT_NE(bytes.find("Server=m\xFCller-stra\xDF"
                       "e.example \x80"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("Interval=4"), std::string::npos) << bytes;
}

TEST_F(WindowsProfileTest, TheFirstCallNamesTheFileForTheLaterOnes) {
  // The file does not exist yet, so the default comes back. The path is still remembered as the
  // current file.
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ini_), "-1");  // no file yet: the default
  EXPECT_EQ(CurrentIniFile(), ini_);
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "");
  WriteIniValue("Options", "Server", "host.example", "");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ini_), "host.example");
  WriteIniValue("Options", "Leer", "", "");
  // A key that is present but empty reads as "", not as the default. A missing key or section
  // gives the default.
  EXPECT_EQ(ReadIniValue("Options", "Leer", "-1", ""), "");  // present but empty
  EXPECT_EQ(ReadIniValue("Options", "Fehlt", "-1", ""), "-1");
  EXPECT_EQ(ReadIniValue("Fremd", "Server", "", ""), "");

  // Another file named later takes over.
  const std::string other = dir_.File("Anderes.ini");
  // Naming a second file in a write makes it the current one, so later "" calls go there while
  // ini_ keeps its own value.
  WriteIniValue("Options", "Server", "anderswo.example", other);
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "anderswo.example");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ini_), "host.example");
}

TEST_F(WindowsProfileTest, ValuesOfAFileWrittenByHandAndLongValues) {
  test::WriteBytes(ini_,
                   "; von Hand\r\n[Options]\r\nInterval = 13 \r\nServer=stra\xDF"
                   "e.example\r\n\r\n[Andere]\r\nInterval=1\r\n");
  // The spaces around "=" and after the value are dropped on reading: "Interval = 13 " reads as
  // "13".
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ini_), "13");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "stra\u00DFe.example");
  WriteIniValue("Options", "Interval", "2", "");
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ""), "2");
  EXPECT_EQ(ReadIniValue("Andere", "Interval", "-1", ""), "1");
  const std::string bytes = test::ReadBytes(ini_).value_or("");
  // Rewriting a key leaves the hand-written comment line in the file.
  EXPECT_NE(bytes.find("; von Hand"), std::string::npos) << bytes;

  WriteIniValue("Options", "Lang", std::string(40000, 'x'), "");
  // A value of 40000 characters reads back cut to 32766.
  EXPECT_EQ(ReadIniValue("Options", "Lang", "", ""), std::string(32766, 'x'));
}

// The CR LF inside the value does not become a line of its own, so no key "Interval" appears.
// Reading gives the two break characters back as two spaces.
TEST_F(WindowsProfileTest, ALineBreakInAValueForgesNoKey) {
  WriteIniValue("Options", "Server", "a\r\nInterval=13", ini_);
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ""), "-1");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "a  Interval=13");
}

}  // namespace
}  // namespace zk
