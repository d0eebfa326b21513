// How the uses of edges in loops join; see the header.
#include "reader/EdgeUseJoins.h"

#include <utility>

namespace {

// A use of an edge where a loop lists it. The loop's bound may run the list
// backwards, which turns a use and its neighbours alike: whether it joins
// them is judged in the list's order.
struct ListedUse {
  const RoseAggregate* list = nullptr;
  std::size_t at = 0;
  stp_oriented_edge* use = nullptr;
  stp_edge_loop* loop = nullptr;
};

// The instances that refer to entity and are of type T. Edges are looked at
// several times each: the types are matched by their descriptors, not names.
template <class T, class Visit>
void ForEachUser(RoseObject* entity, const Visit& visit) {
  if (entity == nullptr || entity->design() == nullptr) return;
  RoseBackPointerCursor cursor = entity->design()->users(entity);
  for (RoseObject* user; (user = cursor.next()) != nullptr;)
    if (T* typed = rose_cast<T>(user)) visit(typed);
}

std::vector<ListedUse> ListedUsesOf(stp_edge* edge, LoopPlaces& places) {
  std::vector<ListedUse> found;
  ForEachUser<stp_oriented_edge>(edge, [&](stp_oriented_edge* use) {
    if (use->edge_element() != edge) return;
    ForEachUser<stp_edge_loop>(use, [&](stp_edge_loop* loop) {
      const RoseAggregate* list = loop->edge_list();
      const std::size_t at = places.PlaceOf(loop, use);
      if (list != nullptr && at < list->size()) found.push_back({list, at, use, loop});
    });
  });
  return found;
}

// The vertex where a listed oriented edge starts (or ends) its run, the
// file's own ends taken; null where it names no edge.
stp_vertex* ListedEnd(const RoseObject* entry, bool at_end) {
  auto* use = rose_cast<stp_oriented_edge>(const_cast<RoseObject*>(entry));
  stp_edge* edge = use != nullptr ? use->edge_element() : nullptr;
  if (edge == nullptr) return nullptr;
  return use->orientation() == at_end ? edge->edge_end() : edge->edge_start();
}

// Whether a use meets a neighbour at vertex `at`, its other end being
// `other`: the neighbour's edge holds the vertex, the neighbour being maybe
// turned itself; where that edge also holds `other` (a loop of two edges),
// only the neighbour's end as listed tells.
bool MeetsAt(const RoseObject* neighbour, bool neighbour_end, const stp_vertex* at, const stp_vertex* other) {
  auto* use = rose_cast<stp_oriented_edge>(const_cast<RoseObject*>(neighbour));
  stp_edge* edge = use != nullptr ? use->edge_element() : nullptr;
  if (edge == nullptr) return false;
  if (edge->edge_start() == other || edge->edge_end() == other) return ListedEnd(neighbour, neighbour_end) == at;
  return edge->edge_start() == at || edge->edge_end() == at;
}

// Whether a use meets both its neighbours in its list when it runs from
// start to end.
bool JoinsNeighbours(const ListedUse& listed, const stp_vertex* start, const stp_vertex* end) {
  const std::size_t count = listed.list->size();
  const RoseObject* before = listed.list->getObject((listed.at + count - 1) % count);
  const RoseObject* after = listed.list->getObject((listed.at + 1) % count);
  return MeetsAt(before, true, start, end) && MeetsAt(after, false, end, start);
}

// The loop's run along the use: the oriented edge's flag, turned when the
// loop's first bound runs it backwards.
int LoopSense(stp_oriented_edge* use, stp_edge_loop* loop) {
  const stp_face_bound* bound = nullptr;
  ForEachUser<stp_face_bound>(loop, [&](stp_face_bound* user) {
    if (bound == nullptr) bound = user;
  });
  const bool along = use->orientation() == (bound == nullptr || bound->orientation());
  return along ? 1 : -1;
}

// Whether the edge's one other use in a loop runs it against this use, as
// two faces of a closed shell do; false where it has no single other use.
bool OppositeToOtherUse(const LoopUse& use, stp_edge_loop* loop, LoopPlaces& places) {
  stp_edge* edge = use.use->edge_element();
  if (edge == nullptr) return false;
  const std::vector<ListedUse> listed = ListedUsesOf(edge, places);
  const ListedUse* other = nullptr;
  bool self_skipped = false;
  for (const ListedUse& candidate : listed) {
    if (!self_skipped && candidate.use == use.use && candidate.loop == loop) {
      self_skipped = true;
      continue;
    }
    if (other != nullptr) return false;
    other = &candidate;
  }
  return other != nullptr && self_skipped && LoopSense(other->use, other->loop) == -use.sense;
}

int InstanceNumber(const RoseObject* entity) { return entity ? static_cast<int>(entity->entityId()) : 0; }

std::string Named(const char* type, const RoseObject* entity) {
  return std::string(type) + " #" + std::to_string(InstanceNumber(entity));
}

}  // namespace

std::size_t LoopPlaces::PlaceOf(stp_edge_loop* loop, const stp_oriented_edge* use) {
  const RoseAggregate* list = loop != nullptr ? loop->edge_list() : nullptr;
  const std::size_t count = list != nullptr ? list->size() : 0;
  auto [at, inserted] = places_.try_emplace(loop);
  if (inserted)
    for (std::size_t k = 0; k < count; ++k) at->second.try_emplace(list->getObject(k), k);
  const auto place = at->second.find(use);
  return place != at->second.end() ? place->second : count;
}

EdgeEndsAsRead EndsAsRead(stp_edge* edge, LoopPlaces& places) {
  EdgeEndsAsRead ends;
  if (edge == nullptr) return ends;
  ends.start = edge->edge_start();
  ends.end = edge->edge_end();
  if (ends.start == nullptr || ends.end == nullptr || ends.start == ends.end ||
      rose_cast<stp_edge_curve>(edge) == nullptr)
    return ends;
  const std::vector<ListedUse> listed = ListedUsesOf(edge, places);
  if (listed.size() != 2) return ends;
  for (const ListedUse& use : listed) {
    stp_vertex* from = use.use->orientation() ? ends.start : ends.end;
    stp_vertex* to = use.use->orientation() ? ends.end : ends.start;
    if (use.list->size() < 2 || JoinsNeighbours(use, from, to) || !JoinsNeighbours(use, to, from)) return ends;
  }
  std::swap(ends.start, ends.end);
  ends.swapped = true;
  return ends;
}

std::string EndsSwappedText(stp_edge* edge, const EdgeEndsAsRead& ends) {
  return Named("edge_curve", edge) +
         " meets neither of its two loops where they use it: its ends are swapped: read from #" +
         std::to_string(InstanceNumber(ends.start)) + " to #" + std::to_string(InstanceNumber(ends.end));
}

std::vector<int> JoinedSenses(const std::vector<LoopUse>& uses, stp_edge_loop* loop, const SameVertex& same,
                              LoopPlaces& places) {
  const std::size_t count = uses.size();
  std::vector<int> senses(count);
  for (std::size_t k = 0; k < count; ++k) senses[k] = uses[k].sense;
  if (count < 2) return senses;
  const auto from = [&](std::size_t k, int sense) { return sense == 1 ? uses[k].start : uses[k].end; };
  const auto to = [&](std::size_t k, int sense) { return sense == 1 ? uses[k].end : uses[k].start; };
  // The chain starts at a use that meets the one before it as listed, else
  // at one that runs against its edge's other use, else at the first; the
  // lowest instance number among equals.
  const auto first_where = [&](const auto& holds) {
    std::size_t found = count;
    for (std::size_t k = 0; k < count; ++k)
      if (holds(k) && (found == count || uses[k].use->entityId() < uses[found].use->entityId())) found = k;
    return found;
  };
  std::size_t anchor = first_where([&](std::size_t k) {
    const std::size_t before = (k + count - 1) % count;
    return same(to(before, uses[before].sense), from(k, uses[k].sense));
  });
  if (anchor == count) anchor = first_where([&](std::size_t k) { return OppositeToOtherUse(uses[k], loop, places); });
  if (anchor == count) anchor = first_where([](std::size_t) { return true; });
  const stp_vertex* reached = to(anchor, senses[anchor]);
  for (std::size_t step = 1; step < count; ++step) {
    const std::size_t k = (anchor + step) % count;
    if (!same(reached, from(k, senses[k])) && same(reached, to(k, senses[k]))) senses[k] = -senses[k];
    reached = to(k, senses[k]);
  }
  return senses;
}

std::string ReversedUseText(const LoopUse& use, stp_edge_loop* loop, int sense) {
  const stp_vertex* from = sense == 1 ? use.start : use.end;
  const stp_vertex* to = sense == 1 ? use.end : use.start;
  return Named("oriented_edge", use.use) + " of " + Named("edge_loop", loop) +
         " runs against its loop: it is read reversed, from #" + std::to_string(InstanceNumber(from)) + " to #" +
         std::to_string(InstanceNumber(to));
}
