#pragma once

namespace zk {

// Sets a busy flag for the life of a scope and clears it when the guarded operation ends, also
// when it ends by an exception.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace zk
