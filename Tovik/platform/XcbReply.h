#pragma once
// An xcb reply (or any block xcb hands over) that is freed when it goes out
// of scope. The X11 layers read their server answers through it.

#include <cstdlib>

template <typename T>
struct Freed {
  T* p;
  ~Freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};
