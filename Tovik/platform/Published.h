#pragma once
// A published value: readers subscribe to its changes, and an optional
// observer runs after every assignment (also of an unchanged value), which is
// where stores save a preference. Main thread only; no locking.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Ends one subscription when released (or when `cancel` is called).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }
  bool isActive() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename T>
class Published {
 public:
  using Sink = std::function<void(const T&)>;

  Published() : value_() {}
  explicit Published(T initial) : value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  // Stores the value, tells the subscribers when it differs from the old one,
  // then runs the assignment observer.
  void set(T value) {
    const bool changed = !(value_ == value);
    value_ = std::move(value);
    if (changed) publish();
    if (didSet_) didSet_(value_);
  }

  // Stores without telling anyone; for values restored before anyone listens.
  void setSilently(T value) { value_ = std::move(value); }

  void setDidSet(Sink observer) { didSet_ = std::move(observer); }

  // The sink receives the current value at once, then every change.
  // Subscribing leaves the value alone, so a read-only holder may subscribe.
  [[nodiscard]] Subscription subscribe(Sink sink) const {
    const uint64_t id = sinks_->nextId++;
    sinks_->entries.push_back({id, std::move(sink)});
    std::weak_ptr<Sinks> weak = sinks_;
    Subscription subscription([weak, id] {
      if (auto sinks = weak.lock()) sinks->remove(id);
    });
    deliver(id, value_);
    return subscription;
  }

  // Only later changes, not the current value.
  [[nodiscard]] Subscription subscribeToChanges(Sink sink) const {
    const uint64_t id = sinks_->nextId++;
    sinks_->entries.push_back({id, std::move(sink)});
    std::weak_ptr<Sinks> weak = sinks_;
    return Subscription([weak, id] {
      if (auto sinks = weak.lock()) sinks->remove(id);
    });
  }

 private:
  struct Entry {
    uint64_t id;
    Sink sink;
  };
  struct Sinks {
    std::vector<Entry> entries;
    uint64_t nextId = 1;
    void remove(uint64_t id) {
      std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
  };

  // A sink may cancel subscriptions or assign again while it runs, so each
  // delivery looks the sink up afresh.
  void publish() {
    std::vector<uint64_t> ids;
    ids.reserve(sinks_->entries.size());
    for (const auto& e : sinks_->entries) ids.push_back(e.id);
    auto keepAlive = sinks_;
    const T snapshot = value_;
    for (uint64_t id : ids) deliver(id, snapshot);
  }

  void deliver(uint64_t id, const T& value) const {
    for (const auto& e : sinks_->entries) {
      if (e.id != id) continue;
      Sink sink = e.sink;
      sink(value);
      return;
    }
  }

  T value_;
  Sink didSet_;
  std::shared_ptr<Sinks> sinks_ = std::make_shared<Sinks>();
};
