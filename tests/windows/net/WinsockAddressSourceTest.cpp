// The local address discovery through Windows Sockets in the test's private network, which has
// the loopback and an adapter with a public address: the host name, its address list, and the
// logic's choice of the first public address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DynIpMod.h"
#include "NetTestSupport.h"
#include "WinsockAddressSource.h"

namespace telvira {
namespace {

std::string Text(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char b : bytes) out += (out.empty() ? "" : ".") + std::to_string(b);
  return out;
}

TEST(WinsockAddressSourceTest, GivesTheHostNameAndItsAddressesWithinOneStartAndCleanup) {
  WinsockAddressSource source;
  ASSERT_TRUE(source.StartSockets());
  std::string name;
  int error = -1;
  ASSERT_TRUE(source.GetHostName(name, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(name, nettest::Env("EXPECTED_HOST_NAME"));
  const auto list = source.HostAddresses(name);
  std::vector<std::string> texts;
  for (const auto& entry : list) {
    EXPECT_EQ(entry.size(), 4u);
    texts.push_back(Text(entry));
  }
  for (const char* variable : {"PRIVATE_ADDRESS", "PUBLIC_ADDRESS"}) {
    const char* address = std::getenv(variable);
    if (address == nullptr || *address == '\0') continue;
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(address)), texts.end())
        << address << " in " << ::testing::PrintToString(texts);
  }
  EXPECT_TRUE(source.HostAddresses("name.invalid").empty());
  EXPECT_EQ(source.CleanSockets(), 0);
}

// Records the messages instead of showing them.
struct Messages : zk::MessageBoxPort {
  std::vector<std::string> shown;
  int Show(const std::string& text, int) override {
    shown.push_back(text);
    return 1;
  }
};

TEST(WinsockAddressSourceTest, TheDiscoveryTakesTheAdaptersPublicAddress) {
  const char* address = std::getenv("PUBLIC_ADDRESS");
  if (address == nullptr || *address == '\0') GTEST_SKIP() << "no adapter of the test's own";
  WinsockAddressSource source;
  Messages messages;
  bool ended = false;
  DynIpMod discovery(source, messages, [&] { ended = true; });
  EXPECT_EQ(discovery.GetPublicLocalIp(), address);
  EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
  EXPECT_FALSE(ended);
}

TEST(WinsockAddressSourceTest, AFailedCleanupIsReported) {
  WinsockAddressSource source;
  // Without a start the socket library has nothing to shut down.
  EXPECT_NE(source.CleanSockets(), 0);
}

}  // namespace
}  // namespace telvira
