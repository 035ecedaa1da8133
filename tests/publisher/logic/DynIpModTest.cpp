// DynIpMod: the first public address in the host's list, the excluded prefixes, and the
// socket layer's failure messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynIpMod.h"
#include "PublisherFakes.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;

// Tests DynIpMod, which asks an address source for the host name and its address list and returns
// the first entry that starts with none of the excluded prefixes. DynIpRig gives each test one
// module wired to a scripted address source, a recording message box and an end callback that only
// counts its calls; the module is declared last, so the members it refers to already exist when it
// is built. Each test calls the module and then reads the recorded socket calls, the messages and
// the end count. A failing start or shut-down shows a message and calls the end callback, while a
// failing name lookup shows a message and the search goes on with an empty name. The last test
// drives the same failures through a running MainRig and expects the program to stop.
struct DynIpRig {
  FakeAddressSource sockets;
  zk::fake::MessageBox messageBox;
  int ends = 0;
  DynIpMod mod{sockets, messageBox, [this] { ++ends; }};
};

TEST(DynIpMod, TheExcludedPrefixesInTheirOrder) {
  // The 22 of the private and special ranges come first, in their order.
  Lines expected{"0.",      "127.",    "10.",     "192.168.", "169.254.", "192.0.2.",
                 "172.16.", "172.17.", "172.18.", "172.19.",  "172.20.",  "172.21.",
                 "172.22.", "172.23.", "172.24.", "172.25.",  "172.26.",  "172.27.",
                 "172.28.", "172.29.", "172.30.", "172.31."};
  // Then carrier-grade NAT (100.64.0.0/10), benchmarking (198.18.0.0/15), multicast and the
  // reserved range (224.0.0.0/4, 240.0.0.0/4).
  for (int n = 64; n <= 127; ++n) expected.push_back("100." + std::to_string(n) + ".");
  expected.push_back("198.18.");
  expected.push_back("198.19.");
  // First octets 224 to 255 add 32 prefixes, for 22 + 64 + 2 + 32 = 120 in all.
  for (int n = 224; n <= 255; ++n) expected.push_back(std::to_string(n) + ".");
  EXPECT_EQ(DynIpMod::ExcludedPrefixes(), expected);
}

TEST(DynIpMod, HasAddressPrefixComparesTheLeadingCharactersExactly) {
  struct Case {
    std::string address, prefix;
    bool match;
  };
  const std::vector<Case> cases{
      {"10.0.0.1", "10.", true},
      {"100.1.2.3", "10.", false},
      {"10", "10.", false},
      {"172.16.0.1", "172.16.", true},
      {"172.160.0.1", "172.16.", false},
      {"0.0.0.0", "0.", true},
      {"", "0.", false},
      {"1.2.3.4", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DynIpMod::HasAddressPrefix(c.address, c.prefix), c.match)
        << c.address << " / " << c.prefix;
  }
}

TEST(DynIpMod, FirstAddressOutsideTheExcludedRangesWins) {
  struct Case {
    Lines list;
    std::string result;
  };
  // Because matching is textual, the neighbours just outside each range (172.15 and 172.32, 100.63
  // and 100.128, 198.17 and 198.20, 223) are returned as public, while a list holding only
  // excluded addresses, or no addresses, gives an empty string.
  const std::vector<Case> cases{
      {{"127.0.0.1", "192.168.1.10", "80.1.2.3"}, "80.1.2.3"},
      {{"80.1.2.3", "81.4.5.6"}, "80.1.2.3"},
      {{"172.16.0.1", "172.31.255.254", "172.15.0.1"}, "172.15.0.1"},
      {{"172.32.0.1"}, "172.32.0.1"},
      // Carrier-grade NAT, benchmarking, multicast and reserved space reach nobody outside.
      {{"100.64.0.1", "100.127.255.254", "100.63.255.255"}, "100.63.255.255"},
      {{"100.128.0.1"}, "100.128.0.1"},
      {{"198.18.0.1", "198.19.255.254", "198.17.0.1"}, "198.17.0.1"},
      {{"198.20.0.1"}, "198.20.0.1"},
      {{"224.0.0.1", "239.255.255.250", "240.0.0.1", "255.255.255.255", "223.255.255.254"},
       "223.255.255.254"},
      {{"100.1.2.3"}, "100.1.2.3"},
      {{"0.1.2.3", "169.254.1.1", "192.0.2.1", "10.0.0.1", "192.168.0.1", "192.0.3.1"},
       "192.0.3.1"},
      {{"172.20.1.1", "172.1.1.1"}, "172.1.1.1"},
      {{"127.0.0.1"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.list));
    DynIpRig rig;
    rig.sockets.addresses = c.list;
    EXPECT_EQ(rig.mod.GetPublicLocalIp(), c.result);
    EXPECT_TRUE(rig.messageBox.shown.empty());
    EXPECT_EQ(rig.ends, 0);
    // The socket layer is started and shut down around the search; the name is resolved
    // anew for every address looked at.
    const std::size_t looked = c.result.empty() ? c.list.size() + 1 : [&] {
      std::size_t n = 0;
      while (c.list[n] != c.result) ++n;
      return n + 1;
    }();
    Lines expected{"StartSockets", "GetHostName"};
    // Every lookup carries the name that GetHostName returned, here telvira-pc.
    for (std::size_t i = 0; i < looked; ++i) expected.push_back("HostAddresses(telvira-pc)");
    expected.push_back("CleanSockets");
    EXPECT_EQ(rig.sockets.calls, expected);
  }
}

TEST(DynIpMod, HostAddressTextsByIndex) {
  DynIpRig rig;
  rig.sockets.addresses = {"255.0.7.200", "80.1.2.3"};
  // Index 0 returns an address with the excluded prefix "255.", because this lookup does no
  // filtering; indexes past either end give an empty string.
  EXPECT_EQ(rig.mod.GetHostAddress("pc", 0), "255.0.7.200");
  EXPECT_EQ(rig.mod.GetHostAddress("pc", 1), "80.1.2.3");
  EXPECT_EQ(rig.mod.GetHostAddress("pc", 2), "");
  EXPECT_EQ(rig.mod.GetHostAddress("pc", -1), "");
}

TEST(DynIpMod, HostNameIsCutAtNulAndTrimmed) {
  DynIpRig rig;
  // The explicit length 11 keeps the NUL and "rest" in the string; the module must drop everything
  // from the NUL on and then trim the spaces.
  rig.sockets.hostName = std::string(" my-pc \0rest", 11);
  EXPECT_EQ(rig.mod.GetLocalHostName(), "my-pc");
}

TEST(DynIpMod, SocketLayerFailures) {
  struct Case {
    std::string name;
    std::function<void(FakeAddressSource&)> setUp;
    std::string message;  // style 0
    bool ends;
    std::string result;
    Lines calls;
  };
  const std::vector<Case> cases{
      {"start fails",
       [](FakeAddressSource& s) { s.startOk = false; },
       "'winsock.dll' antwortet nicht !",
       true,
       "",
       {"StartSockets"}},
      {"host name fails",
       [](FakeAddressSource& s) {
         s.nameOk = false;
         s.nameError = 11001;
       },
       "Windows Sockets error  11001",
       false,
       "80.1.2.3",
       {"StartSockets", "GetHostName", "HostAddresses()", "CleanSockets"}},
      {"host name fails with a negative number",
       [](FakeAddressSource& s) {
         s.nameOk = false;
         s.nameError = -5;
       },
       "Windows Sockets error -5",
       false,
       "80.1.2.3",
       {"StartSockets", "GetHostName", "HostAddresses()", "CleanSockets"}},
      {"shut-down fails",
       [](FakeAddressSource& s) { s.cleanRc = 10093; },
       "Socket Error 10093 in Prozedur 'CleanSockets' aufgetreten !",
       true,
       "",
       {"StartSockets", "GetHostName", "HostAddresses(telvira-pc)", "CleanSockets"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DynIpRig rig;
    rig.sockets.addresses = {"80.1.2.3"};
    c.setUp(rig.sockets);
    EXPECT_EQ(rig.mod.GetPublicLocalIp(), c.result);
    ASSERT_EQ(rig.messageBox.shown.size(), 1u);
    EXPECT_EQ(rig.messageBox.shown[0].text, c.message);
    EXPECT_EQ(rig.messageBox.shown[0].style, 0);
    EXPECT_EQ(rig.ends, c.ends ? 1 : 0);
    EXPECT_EQ(rig.sockets.calls, c.calls);
  }
}

TEST(DynIpMod, SocketFailureInAWatchPassEndsTheProgram) {
  // Each failure is switched on only after Start, so start-up succeeds and a later tick meets the
  // failure.
  for (bool startFails : {true, false}) {
    SCOPED_TRACE(startFails ? "start" : "shut-down");
    MainRig rig;
    rig.addresses.addresses = {"80.1.2.3"};
    rig.Start();
    if (startFails) {
      rig.addresses.startOk = false;
    } else {
      rig.addresses.cleanRc = 1;
    }
    rig.Ticks(5);
    EXPECT_EQ(rig.ends, 1);
    EXPECT_EQ(rig.messageBox.shown.size(), 1u);
    EXPECT_TRUE(rig.ftp.calls.empty());  // the address found is not published
    EXPECT_TRUE(rig.m().Ended());
    // Nothing runs afterwards, and the settings are not stored.
    rig.Ticks(10);
    rig.m().Command1[4].Click();
    EXPECT_EQ(rig.addresses.Starts(), 1);
    // An unload after the end stores no settings.
    rig.m().Form_Unload();
    EXPECT_EQ(rig.settings.writes, 0);
  }
}

}  // namespace
}  // namespace telvira::test
