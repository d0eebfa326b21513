// A growing list of unsigned indices that keeps 32 bits per entry while every entry fits, and
// moves to 64 bits the first time one does not. Polygon tables are almost all indices, and a mesh
// rarely passes four billion of anything, so this halves them without a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace dravon {

class IndexColumn {
 public:
  std::size_t size() const { return wide_ ? wide_values_.size() : narrow_values_.size(); }
  bool empty() const { return size() == 0; }
  bool wide() const { return wide_; }
  std::uint64_t operator[](std::size_t i) const { return wide_ ? wide_values_[i] : narrow_values_[i]; }
  std::uint64_t back() const { return (*this)[size() - 1]; }

  void push_back(std::uint64_t value) {
    if (!wide_ && value > kNarrowMax) Widen();
    if (wide_)
      wide_values_.push_back(value);
    else
      narrow_values_.push_back(static_cast<std::uint32_t>(value));
  }

  void append(const std::uint64_t* values, std::size_t count) {
    if (!wide_)
      for (std::size_t i = 0; i < count; ++i)
        if (values[i] > kNarrowMax) {
          Widen();
          break;
        }
    if (wide_)
      wide_values_.insert(wide_values_.end(), values, values + count);
    else
      narrow_values_.insert(narrow_values_.end(), values, values + count);
  }

  void set_back(std::uint64_t value) {
    if (!wide_ && value > kNarrowMax) Widen();
    if (wide_)
      wide_values_.back() = value;
    else
      narrow_values_.back() = static_cast<std::uint32_t>(value);
  }

  // Entries [first, first + count) as 64-bit values.
  void copy(std::size_t first, std::size_t count, std::uint64_t* out) const {
    for (std::size_t i = 0; i < count; ++i) out[i] = (*this)[first + i];
  }

  void reserve(std::size_t count) {
    if (wide_)
      wide_values_.reserve(count);
    else
      narrow_values_.reserve(count);
  }
  void shrink_to_fit() {
    narrow_values_.shrink_to_fit();
    wide_values_.shrink_to_fit();
  }

 private:
  static constexpr std::uint64_t kNarrowMax = std::numeric_limits<std::uint32_t>::max();

  void Widen() {
    wide_values_.reserve(narrow_values_.capacity());
    wide_values_.assign(narrow_values_.begin(), narrow_values_.end());
    std::vector<std::uint32_t>().swap(narrow_values_);
    wide_ = true;
  }

  std::vector<std::uint32_t> narrow_values_;
  std::vector<std::uint64_t> wide_values_;
  bool wide_ = false;
};

}  // namespace dravon
