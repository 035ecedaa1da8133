// Prints what the address source sees: "host <name>" (or "error <number>"), then one address
// per line in dotted decimal, in the order of the list.
#include <cstdio>
#include <string>

#include "IfAddrsAddressSource.h"

int main() {
  telvira::IfAddrsAddressSource source;
  std::string name;
  int error = 0;
  if (source.GetHostName(name, error)) {
    std::printf("host %s\n", name.c_str());
  } else {
    std::printf("error %d\n", error);
  }
  for (const auto& a : source.HostAddresses(name)) {
    std::string text;
    for (std::size_t i = 0; i < a.size(); ++i) text += (i ? "." : "") + std::to_string(a[i]);
    std::printf("%s\n", text.c_str());
  }
  return 0;
}
