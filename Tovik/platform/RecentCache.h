#pragma once
// A few things made on demand and kept for reuse (pictures, outlines), found
// by a test: the most recently used last, the least recently used dropped
// when a new one is made at capacity.

#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
class RecentCache {
 public:
  explicit RecentCache(size_t capacity) : capacity_(capacity) {}

  // The kept entry `matches` accepts, else the one `make` returns, kept.
  // `make` may use other caches, or this one for other entries.
  template <typename Matches, typename Make>
  T& find(Matches matches, Make make) {
    auto found = std::find_if(entries_.begin(), entries_.end(), matches);
    if (found != entries_.end()) {
      std::rotate(found, found + 1, entries_.end());
      return entries_.back();
    }
    T made = make();
    if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
    entries_.push_back(std::move(made));
    return entries_.back();
  }

  size_t size() const { return entries_.size(); }

 private:
  size_t capacity_;
  std::vector<T> entries_;
};
