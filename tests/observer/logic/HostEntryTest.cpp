// The host field's entry: host and port, or nothing when it is malformed.
#include <gtest/gtest.h>

#include "HostEntry.h"

namespace hostorix::test {
namespace {

// Each case gives the entry, whether it is accepted, and the host and port expected. A bare host
// gets port 80. A port after the colon must be plain decimal digits with a value from 1 to 65535,
// so a sign, a space, a letter or an overflowing number rejects the entry. Leading zeros are
// accepted ("00443" gives 443).
TEST(HostEntryTest, ReadsHostAndPortOrRejectsTheEntry) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  // Brackets enclose an IPv6 address, and its port follows "]:". An unbracketed entry with several
  // colons is taken whole as the address, with port 80. Unmatched, doubled, empty or misplaced
  // brackets reject the entry.
  const Case cases[] = {
      {"www.ihr-server.example", true, "www.ihr-server.example", 80},
      {"www.ihr-server.example:8080", true, "www.ihr-server.example", 8080},
      {"localhost:1", true, "localhost", 1},
      {"127.0.0.1", true, "127.0.0.1", 80},
      {"127.0.0.1:8081", true, "127.0.0.1", 8081},
      {"10.0.0.1:65535", true, "10.0.0.1", 65535},
      {"10.0.0.1:00443", true, "10.0.0.1", 443},
      {"[::1]", true, "::1", 80},
      {"[::1]:8082", true, "::1", 8082},
      {"[2001:db8::7]:443", true, "2001:db8::7", 443},
      {"::1", true, "::1", 80},
      {"2001:db8::7", true, "2001:db8::7", 80},
      {"fe80::1:8080", true, "fe80::1:8080", 80},  // no brackets: all of it is the address
      {"", false, "", 0},
      {":8080", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:99999999999999999999", false, "", 0},
      {"host:-1", false, "", 0},
      {"host:+80", false, "", 0},
      {"host:8o", false, "", 0},
      {"host: 80", false, "", 0},
      {"[::1", false, "", 0},
      {"::1]", false, "", 0},
      {"[]", false, "", 0},
      {"[]:80", false, "", 0},
      {"[::1]:", false, "", 0},
      {"[::1]:0", false, "", 0},
      {"[::1]:70000", false, "", 0},
      {"[::1]8082", false, "", 0},
      {"[::1]]:80", false, "", 0},
      {"[[::1]]", false, "", 0},
      {"host[1]", false, "", 0},
  };
  for (const Case& c : cases) {
    // The entry text goes into any failure message, so a failing case can be told apart within the
    // single loop.
    SCOPED_TRACE(c.text);
    const std::optional<HostEntry> entry = ParseHostEntry(c.text);
    // ASSERT rather than EXPECT: a mismatch ends the test before the dereference below could touch
    // an empty optional.
    ASSERT_EQ(entry.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*entry, (HostEntry{c.host, c.port}));
    }
  }
}

}  // namespace
}  // namespace hostorix::test
