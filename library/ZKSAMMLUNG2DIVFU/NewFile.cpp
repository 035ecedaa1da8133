/*
 * Builds candidate names: numbers 0 and 1 give stem + extension, 3 gives "bericht (3).rtf".
 */
#include "ZKSAMMLUNG2DIVFU/NewFile.h"

namespace zk {

std::string NumberedFileName(const std::string& stem, const std::string& extension,
                             unsigned number) {
  if (number <= 1) return stem + extension;
  return stem + " (" + std::to_string(number) + ")" + extension;
}

}  // namespace zk
