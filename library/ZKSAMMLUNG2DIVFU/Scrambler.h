#pragma once
// The reversible scrambler for the publisher's stored login.
#include <string>
#include <string_view>

#include "runtime/Ports.h"

namespace zk {

// scramble true: one group of four hex digits per Windows-1252 byte of text, then the key
// group; scramble false: the plain text back (UTF-8). Unscrambling never fails.
std::string ScrambleUnscrambleString(std::string_view text, bool scramble, RandomPort& random);

// A RandomPort on the standard library's generator, seeded from the clock by Randomize.
class StdRandom : public RandomPort {
 public:
  StdRandom();
  void Randomize() override;
  double Rnd() override;

 private:
  unsigned long long state_;
};

}  // namespace zk
