#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "step_toolkit/step_toolkit.h"

// How the uses of edges in loops join: each use starts where the use before
// it in its loop ends. Files break this in two ways the reader mends, each
// told: an oriented edge listed the wrong way round in one loop, and an edge
// whose start and end vertices were written in each other's place, so that
// neither loop using it joins there. Vertices are compared as entities.

// Where each oriented edge first stands in the list of a loop, each loop's
// list looked through once (a loop may list thousands of edges, each asked
// for). A use listed again is read once, at its first place.
class LoopPlaces {
 public:
  // The place of use in loop's list; the list's size when it is not there.
  std::size_t PlaceOf(stp_edge_loop* loop, const stp_oriented_edge* use);
  void Clear() { places_.clear(); }

 private:
  std::unordered_map<const stp_edge_loop*, std::unordered_map<const RoseObject*, std::size_t>> places_;
};

// The ends of an edge as the reader takes them: the file's, swapped where
// both of the edge's uses in loops meet their neighbours only that way round.
// Taken literally such an edge runs the other way along its curve between
// the same vertices (for a circle, the other half), so it is its ends and
// not its uses that are turned: its two uses stay opposite.
struct EdgeEndsAsRead {
  stp_vertex* start = nullptr;
  stp_vertex* end = nullptr;
  bool swapped = false;
};
EdgeEndsAsRead EndsAsRead(stp_edge* edge, LoopPlaces& places);

// "edge_curve #486 meets neither of its two loops where they use it: its
// ends are swapped: read from #413 to #411".
std::string EndsSwappedText(stp_edge* edge, const EdgeEndsAsRead& ends);

// One use of an edge in a loop, in the order the loop is run.
struct LoopUse {
  stp_oriented_edge* use = nullptr;
  stp_vertex* start = nullptr;  // the edge's ends as read
  stp_vertex* end = nullptr;
  int sense = 1;  // +1 along the edge, -1 against it: as the file gives it
};

// Whether two vertices are one corner (the reader also joins vertices that a
// line of no length joins).
using SameVertex = std::function<bool(const stp_vertex*, const stp_vertex*)>;

// The sense of each use such that it starts where the use before it ends:
// a use is turned where the loop reaches its far end. The chain starts at a
// use that meets the one before it as listed (the lowest instance number of
// those), else at one listed opposite to its edge's other use in the shell,
// so that neither where the list starts nor which of two uses comes first
// decides which use is turned.
std::vector<int> JoinedSenses(const std::vector<LoopUse>& uses, stp_edge_loop* loop, const SameVertex& same,
                              LoopPlaces& places);

// "oriented_edge #485 of edge_loop #484 runs against its loop: it is read
// reversed, from #411 to #413".
std::string ReversedUseText(const LoopUse& use, stp_edge_loop* loop, int sense);
