// What the Part 21 and Part 28 readers share: messages counted into the
// result, the table from instance numbers to instances, aggregates made from
// the value stack, values of defined types, and the closing pass that turns
// instance numbers into instances.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseP21.h"

struct RoseReaderSupport {
  static constexpr int kMaxDepth = 64;  // nesting of aggregates and typed values
  static constexpr unsigned kMaxDetailedErrors = 50;

  // Counts the message in `result` and hands it to the reporter as
  // "file:line: text"; past kMaxDetailedErrors of a severity only counts.
  static void message(RoseReadResult& result, RoseErrorReporter& reporter, const std::string& fileName, int severity,
                      long line, const std::string& text);

  // Instance number -> position in the design's instance list: a dense table
  // for numbers up to a limit that grows with the file, a map beyond.
  class InstanceTable {
   public:
    InstanceTable(RoseDesign& design, size_t fileSize)
        : m_design(design), m_denseLimit(std::max<size_t>(size_t(1) << 20, fileSize / 8)) {}

    // Room for numbers up to about `count` without reallocating.
    void reserve(size_t count) { m_dense.reserve(std::min(count, m_denseLimit)); }
    const void* denseData() const { return m_dense.data(); }
    size_t denseBytes() const { return m_dense.capacity() * sizeof(uint32_t); }

    // Claims `id` for the instance appended next; false when it is taken.
    bool add(uint32_t id) {
      uint32_t pos = uint32_t(m_design.m_instances.size()) + 1;
      if (id < m_denseLimit) {
        if (id >= m_dense.size())
          m_dense.resize(std::min<size_t>(m_denseLimit, std::max<size_t>(id + 1, m_dense.size() * 2)), 0);
        if (m_dense[id]) return false;
        m_dense[id] = pos;
        return true;
      }
      return m_sparse.emplace(id, pos).second;
    }

    RoseObject* find(uint64_t id) const {
      uint32_t pos = 0;
      if (id < m_dense.size())
        pos = m_dense[id];
      else if (auto it = m_sparse.find(uint32_t(id)); it != m_sparse.end())
        pos = it->second;
      return pos ? m_design.m_instances[pos - 1] : nullptr;
    }

   private:
    RoseDesign& m_design;
    size_t m_denseLimit;
    std::vector<uint32_t> m_dense;
    std::unordered_map<uint32_t, uint32_t> m_sparse;
  };

  // A string or binary value: a copy of `text` in the design's arena.
  static RoseValue copiedText(RoseDesign& design, RoseValueKind kind, std::string_view text) {
    RoseValue v;
    v.kind = kind;
    v.s = design.copyString(text);
    v.aux = uint32_t(text.size());
    return v;
  }

  // An enumeration value: the name in upper case, shared through the design.
  static RoseValue enumValue(RoseDesign& design, std::string_view name) {
    RoseValue v;
    v.kind = RoseValueKind::Enum;
    std::string upper = rose_upper(name);
    v.s = design.intern(upper);
    v.aux = uint32_t(upper.size());
    return v;
  }

  // An aggregate of the values stack[first..]; they are popped. Lists of
  // reals, integers or references get the compact representations.
  static RoseAggregate* makeAggregate(RoseDesign& design, std::vector<RoseValue>& stack, size_t first);

  // A value of the type named `upper` (info: its schema entry, if any): kept
  // inline for a defined type over a plain value, boxed otherwise.
  static RoseValue typedValue(RoseDesign& design, const RoseTypeInfo* info, const std::string& upper,
                              const RoseValue& inner);

  // Replaces instance numbers in every instance's values by the instances.
  // A number not in the table stays unresolved, counts as a warning, and is
  // described by `describe(user, id)` for the first few; a summary follows.
  using DanglingText = std::function<std::string(const RoseObject* user, uint64_t id)>;
  static void resolve(RoseDesign& design, const InstanceTable& table, RoseReadResult& result,
                      RoseErrorReporter& reporter, const std::string& fileName, const DanglingText& describe);
};
