#pragma once
// The reversible scrambler for the publisher's stored login.
#include <string>
#include <string_view>

#include "runtime/Ports.h"

namespace zk {

// scramble true: one group of four hex digits per Windows-1252 byte of text ('?' for characters
// the code page lacks), then the key group; random gives the key and the filler bits.
// scramble false: the plain text back (UTF-8); random is not used. Unscrambling never fails:
// a group that is not four hex digits counts by its leading hex digits ("12G4" as 0x12), and
// any text of four characters or fewer gives "".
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
