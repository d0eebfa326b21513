#include "ReaderSupport.h"

#include <cstring>

void RoseReaderSupport::message(RoseReadResult& result, RoseErrorReporter& reporter, const std::string& fileName,
                                int severity, long line, const std::string& text) {
  std::string full = fileName + ":" + std::to_string(line) + ": " + text;
  if (severity >= ROSE_ERROR) {
    if (result.errors == 0) result.firstError = "line " + std::to_string(line) + ": " + text;
    ++result.errors;
    if (result.errors > kMaxDetailedErrors) return;
    if (result.errors == kMaxDetailedErrors) full += " (further errors not shown)";
  } else {
    ++result.warnings;
    if (result.warnings > kMaxDetailedErrors) return;
  }
  reporter.report(severity, full.c_str());
}

RoseAggregate* RoseReaderSupport::makeAggregate(RoseDesign& design, std::vector<RoseValue>& stack, size_t first) {
  const size_t n = stack.size() - first;
  auto* a = design.newAggregate(RoseAggKind::List);
  if (n == 0) return a;
  bool reals = true, ints = true, refs = true;
  for (size_t i = first; i < stack.size(); ++i) {
    RoseValueKind k = stack[i].kind;
    reals = reals && k == RoseValueKind::Real;
    ints = ints && k == RoseValueKind::Integer;
    refs = refs && (k == RoseValueKind::Ref || k == RoseValueKind::Unresolved);
  }
  a->m_size = uint32_t(n);
  a->m_fixedRep = true;
  a->m_exact = true;
  if (reals || ints || refs) {
    auto* data = static_cast<uint64_t*>(design.allocate(n * 8));
    for (size_t i = 0; i < n; ++i) {
      const RoseValue& v = stack[first + i];
      if (refs)
        data[i] = v.kind == RoseValueKind::Ref ? reinterpret_cast<uintptr_t>(v.obj) : (uint64_t(v.i) << 1) | 1;
      else
        std::memcpy(&data[i], &v.i, 8);
    }
    a->m_data = data;
    a->m_rep = reals ? RoseAggregate::Rep::Reals : ints ? RoseAggregate::Rep::Integers : RoseAggregate::Rep::Objects;
  } else {
    auto* data = static_cast<RoseValue*>(design.allocate(n * sizeof(RoseValue)));
    std::memcpy(static_cast<void*>(data), &stack[first], n * sizeof(RoseValue));
    a->m_data = data;
    a->m_rep = RoseAggregate::Rep::Values;
  }
  stack.resize(first);
  return a;
}

RoseValue RoseReaderSupport::typedValue(RoseDesign& design, const RoseTypeInfo* info, const std::string& upper,
                                        const RoseValue& inner) {
  bool inlineable = inner.kind != RoseValueKind::Typed && inner.kind != RoseValueKind::Boxed &&
                    inner.kind != RoseValueKind::Unset && inner.kind != RoseValueKind::Derived &&
                    inner.kind != RoseValueKind::Unresolved;
  RoseValue v;
  if (info && info->kind == RoseTypeInfo::Kind::Defined && inlineable) {
    v = inner;
    v.inner = inner.kind;
    v.kind = RoseValueKind::Typed;
    v.aux = uint32_t(info->index);
    return v;
  }
  auto* box = static_cast<RoseBoxedValue*>(design.allocate(sizeof(RoseBoxedValue)));
  box->typeName = design.intern(upper);
  box->inner = inner;
  v.kind = RoseValueKind::Boxed;
  v.boxed = box;
  return v;
}

namespace {
constexpr size_t kDanglingShown = 20;

struct Resolver {
  const RoseReaderSupport::InstanceTable& table;
  RoseReadResult& result;
  RoseErrorReporter& reporter;
  const std::string& fileName;
  const RoseReaderSupport::DanglingText& describe;
  size_t dangling = 0;

  void noteDangling(const RoseObject* user, uint64_t id) {
    ++dangling;
    ++result.warnings;
    if (dangling <= kDanglingShown) reporter.error(ROSE_WARNING, "%s", describe(user, id).c_str());
  }

  void value(RoseValue& v, const RoseObject* user, int depth) {
    if (depth > RoseReaderSupport::kMaxDepth + 2) return;
    switch (v.kind) {
      case RoseValueKind::Unresolved:
        if (RoseObject* o = table.find(uint64_t(v.i)))
          v = RoseValue::ref(o);
        else
          noteDangling(user, uint64_t(v.i));
        break;
      case RoseValueKind::Boxed: value(const_cast<RoseBoxedValue*>(v.boxed)->inner, user, depth + 1); break;
      case RoseValueKind::Typed:
        if (v.inner == RoseValueKind::Aggregate) {
          RoseValue a = RoseValue::aggregate(v.agg);
          value(a, user, depth + 1);
        }
        break;
      case RoseValueKind::Aggregate: {
        RoseAggregate* a = v.agg;
        if (a->rep() == RoseAggregate::Rep::Objects) {
          uintptr_t* d = a->objectData();
          for (size_t i = 0; i < a->size(); ++i) {
            if (!RoseAggregate::isTaggedId(d[i])) continue;
            if (RoseObject* o = table.find(d[i] >> 1))
              d[i] = reinterpret_cast<uintptr_t>(o);
            else
              noteDangling(user, d[i] >> 1);
          }
        } else if (a->rep() == RoseAggregate::Rep::Values) {
          RoseValue* d = a->valueData();
          for (size_t i = 0; i < a->size(); ++i) value(d[i], user, depth + 1);
        }
        break;
      }
      default: break;
    }
  }
};
}  // namespace

void RoseReaderSupport::resolve(RoseDesign& design, const InstanceTable& table, RoseReadResult& result,
                                RoseErrorReporter& reporter, const std::string& fileName,
                                const DanglingText& describe) {
  Resolver r{table, result, reporter, fileName, describe};
  for (RoseObject* o : design.m_instances) {
    RoseValue* v = o->values();
    for (unsigned i = 0; i < o->slotCount(); ++i)
      if (v[i].kind >= RoseValueKind::Unresolved) r.value(v[i], o, 0);
  }
  if (r.dangling > kDanglingShown)
    reporter.error(ROSE_WARNING, "%s: %zu references to instances not in the file", fileName.c_str(), r.dangling);
}
