#pragma once
// Events of the logic's controls and ports, with any number of listeners.
//
// A listener is connected with Connect, which hands back a Connection: the listener stays
// connected for as long as that handle lives (or until Disconnect), so whoever listens also
// owns the end of listening, and nobody has to remember to clear a callback in a destructor.
// Listeners run in the order they were connected. Raising an event is safe against everything
// a listener may do meanwhile: connecting (the new listener hears the next raise, not this one),
// disconnecting itself or another one (a listener disconnected before its turn is not called),
// raising the event again (nested, as a control's event may be), or destroying the event's
// owner (the raise then stops after the running listener).
//
// A Connection may outlive its event (disconnecting it then does nothing), and an event may
// outlive its connections. Moving an event takes its listeners along. Copying one does not: a
// copy starts without listeners, and assigning an event keeps the listeners it has, so that a
// control model copied or assigned (its state) keeps who listens to each.
// Nothing here is thread-safe: events live on the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zk {

namespace detail {

class EventStateBase {
 public:
  virtual ~EventStateBase() = default;
  virtual void Disconnect(std::uint64_t id) = 0;
  virtual bool IsConnected(std::uint64_t id) const = 0;
};

}  // namespace detail

// The handle of one connected listener; disconnects it when it goes out of scope. Move-only.
class [[nodiscard]] Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<detail::EventStateBase> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  Connection(Connection&& other) noexcept
      : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      state_ = std::move(other.state_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  // Ends the connection: the listener is not called again, not even later in a raise that is
  // running now. Harmless when already disconnected or when the event is gone.
  void Disconnect() {
    if (auto state = state_.lock()) state->Disconnect(id_);
    state_.reset();
    id_ = 0;
  }
  // Whether the listener is still connected to an event that still exists.
  bool Connected() const {
    const auto state = state_.lock();
    return state && state->IsConnected(id_);
  }

 private:
  std::weak_ptr<detail::EventStateBase> state_;
  std::uint64_t id_ = 0;
};

// A group of connections that end together: the usual member of a class that listens to
// several events.
class Connections {
 public:
  void Add(Connection connection) { list_.push_back(std::move(connection)); }
  Connections& operator+=(Connection connection) {
    Add(std::move(connection));
    return *this;
  }
  // Disconnects every listener of the group.
  void Clear() { list_.clear(); }
  std::size_t Size() const { return list_.size(); }

 private:
  std::vector<Connection> list_;
};

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  Event() = default;
  Event(Event&& other) noexcept : state_(std::move(other.state_)) {}
  Event& operator=(Event&& other) noexcept {
    if (this != &other) {
      Retire();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Event(const Event& /*other*/) {}
  Event& operator=(const Event& /*other*/) { return *this; }
  ~Event() { Retire(); }

  // Connects a listener; an empty one is not connected (the handle is then empty).
  Connection Connect(Listener listener) {
    if (!listener) return {};
    if (!state_) state_ = std::make_shared<State>();
    const std::uint64_t id = ++state_->lastId;
    state_->entries.push_back(Entry{id, std::move(listener)});
    return Connection(state_, id);
  }

  // Calls every listener connected when the raise begins, in the order of connection.
  void Raise(Args... args) const {
    if (!state_) return;
    // Holding the state keeps the listeners alive if a listener destroys the event's owner.
    const std::shared_ptr<State> state = state_;
    const std::size_t count = state->entries.size();
    ++state->raising;
    // The entries stay where they are during a raise: new ones are appended (a deque does not
    // move its elements for that), disconnected ones are only marked.
    for (std::size_t i = 0; i < count && state->alive; ++i) {
      const Entry& entry = state->entries[i];
      if (entry.id != 0) entry.listener(args...);
    }
    if (--state->raising == 0) state->Compact();
  }
  void operator()(Args... args) const { Raise(args...); }

  // Whether any listener may be connected (cheap; for skipping work that only listeners need).
  bool HasListeners() const { return state_ && !state_->entries.empty(); }

  // The number of connected listeners.
  std::size_t ListenerCount() const {
    if (!state_) return 0;
    std::size_t n = 0;
    for (const Entry& s : state_->entries) n += s.id != 0 ? 1 : 0;
    return n;
  }

 private:
  struct Entry {
    std::uint64_t id;  // 0: disconnected, removed once no raise runs
    Listener listener;
  };
  struct State : detail::EventStateBase {
    std::deque<Entry> entries;
    std::uint64_t lastId = 0;
    int raising = 0;
    bool alive = true;  // false once the event is gone
    void Disconnect(std::uint64_t id) override {
      for (Entry& s : entries) {
        if (s.id == id) {
          s.id = 0;
          break;
        }
      }
      if (raising == 0) Compact();
    }
    bool IsConnected(std::uint64_t id) const override {
      if (id == 0 || !alive) return false;
      for (const Entry& s : entries) {
        if (s.id == id) return true;
      }
      return false;
    }
    void Compact() {
      std::erase_if(entries, [](const Entry& s) { return s.id == 0; });
    }
  };

  // The event goes away: a raise that runs stops, and the connections let go.
  void Retire() {
    if (!state_) return;
    state_->alive = false;
    state_.reset();
  }

  std::shared_ptr<State> state_;
};

}  // namespace zk
