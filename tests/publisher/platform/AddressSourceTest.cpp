// The address source in a private network namespace that the test sets up itself: a loopback
// and one more adapter with the addresses of each case, added in the case's order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "IfAddrsAddressSource.h"

namespace telvira {
namespace {

struct ShellRun {
  int status = -1;
  std::string out;
};

ShellRun Shell(const std::string& command) {
  ShellRun r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string NamespaceRefusal() {
  const ShellRun r = Shell("unshare -n -u sh -c 'ip link set lo up' 2>&1");
  if (r.status != 0) return "unshare -n -u with ip is not permitted here: " + r.out;
  return {};
}

struct Case {
  const char* name;
  bool loopbackUp;
  bool adapterUp;
  std::vector<std::string> added;     // addresses given to the adapter, in this order
  std::vector<std::string> expected;  // the list the source reports
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AddressSourceTest : public ::testing::TestWithParam<Case> {};

// Runs the probe in a fresh network and host-name namespace. A dummy adapter where the kernel
// has them, else one end of a virtual cable; both are plain adapters to the address source.
TEST_P(AddressSourceTest, ListsTheAdaptersIPv4AddressesInTheKernelsOrder) {
  const std::string refusal = NamespaceRefusal();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const Case& c = GetParam();
  std::string script = "set -e; hostname telvira-probe; ";
  if (c.loopbackUp) script += "ip link set lo up; ";
  script += "ip link add d0 type dummy 2>/dev/null || ip link add d0 type veth peer name d1; ";
  for (const auto& a : c.added) script += "ip addr add " + a + "/24 dev d0; ";
  if (c.adapterUp) script += "ip link set d0 up; ";
  script += "exec " ADDRESS_LIST_PROBE;
  const ShellRun r = Shell("unshare -n -u sh -c '" + script + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> expected{"host telvira-probe"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(Lines(r.out), expected);
}

const Case kCases[] = {
    {"PrivateThenPublic",
     true,
     true,
     {"192.168.1.10", "80.1.2.3"},
     {"127.0.0.1", "192.168.1.10", "80.1.2.3"}},
    {"PublicThenPrivateKeepsTheirOrder",
     true,
     true,
     {"81.4.5.6", "80.1.2.3", "10.0.0.7"},
     {"127.0.0.1", "81.4.5.6", "80.1.2.3", "10.0.0.7"}},
    {"OnlyPrivateAddresses",
     true,
     true,
     {"10.1.2.3", "172.16.0.1", "192.168.5.5"},
     {"127.0.0.1", "10.1.2.3", "172.16.0.1", "192.168.5.5"}},
    {"AdapterThatIsDownCountsNot", true, false, {"80.1.2.3"}, {"127.0.0.1"}},
    {"NothingUp", false, false, {"80.1.2.3"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Namespaces, AddressSourceTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace telvira
