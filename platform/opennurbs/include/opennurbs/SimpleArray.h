#pragma once
// A growable array of values, as the host's list calls fill them.

#include <vector>

template <class T>
class ON_SimpleArray {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void Append(const T& item) { items_.push_back(item); }
  void Empty() { items_.clear(); }
  T& operator[](int i) { return items_[static_cast<std::size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  T* Array() { return items_.data(); }
  const T* Array() const { return items_.data(); }

 private:
  std::vector<T> items_;
};
