/*
 * Steps a signed 32-bit counter by one, refusing to pass its maximum.
 */
#include "ZKSAMMLUNG/FileExists.h"

#include <limits>
#include <stdexcept>

namespace zk {

void Increment(std::int32_t& counter) {
  if (counter == std::numeric_limits<std::int32_t>::max()) {
    throw std::overflow_error("Increment: counter at 2147483647 would overflow");
  }
  ++counter;
}

}  // namespace zk
