// GAV encoding and decoding of the whole model (docs/gav-format.md).
#pragma once

#include <array>
#include <string>

#include "gav_codec.hpp"
#include "model.hpp"

namespace dravon::gav {

struct HeaderValues {
  std::array<int, 4> writer_version{7, 2, 1, 0};
  int originating_id = 0;
  int execution_type = 0;
  long long product_id = 0;
  std::string extension = ".gav";
  std::string body_extension = ".gav";
};

std::string EncodeHead(const Model& m, const HeaderValues& h);
std::string EncodeBody(Body& b);
std::string EncodeAssemblies(const std::vector<Assembly*>& assemblies, const std::vector<Body*>& bodies);
std::string EncodeModelNotes(const Model& m);
std::string EncodeEnd(std::uint32_t body_count, std::uint32_t assembly_count);

// Streams the whole model as a GAV file through sink (called once per chunk, in order); false
// when the sink fails. Assigns the scratch serial numbers of every element.
template <class Sink>
bool EncodeModel(Model& m, const HeaderValues& h, Sink&& sink);

// Decodes a complete GAV file into the (empty) model m. Returns false with a message naming the
// byte offset of the problem; m may then hold a part of the file and must be cleared.
bool DecodeModel(const unsigned char* data, std::size_t size, Model& m, HeaderValues& h, std::string& error);

// A deep copy of a body (everything the body chunk holds) added to the model; null on failure.
Body* CopyBody(Model& m, Body& source);

// The file header for a version and revision.
std::string FileHeader(int version, int revision);

template <class Sink>
bool EncodeModel(Model& m, const HeaderValues& h, Sink&& sink) {
  for (auto& e : m.arena) e->serial = 0;
  std::vector<Body*> bodies;
  for (Body* b : m.bodies)
    if (b->alive) bodies.push_back(b);
  std::vector<Assembly*> assemblies;
  for (Assembly* a : m.assemblies)
    if (a->alive) assemblies.push_back(a);
  std::uint32_t n = 0;
  for (Body* b : bodies) b->serial = ++n;
  n = 0;
  for (Assembly* a : assemblies) a->serial = ++n;

  std::string chunk = FileHeader(1, 0);
  AppendChunk(chunk, kTagHead, kFlagCritical, EncodeHead(m, h));
  if (!sink(chunk)) return false;
  for (Body* b : bodies) {
    chunk.clear();
    AppendChunk(chunk, kTagBody, kFlagCritical, EncodeBody(*b));
    if (!sink(chunk)) return false;
  }
  chunk.clear();
  AppendChunk(chunk, kTagAssemblies, kFlagCritical, EncodeAssemblies(assemblies, bodies));
  AppendChunk(chunk, kTagModelNotes, kFlagCritical, EncodeModelNotes(m));
  AppendChunk(chunk, kTagEnd, kFlagCritical,
              EncodeEnd(static_cast<std::uint32_t>(bodies.size()), static_cast<std::uint32_t>(assemblies.size())));
  return sink(chunk);
}

}  // namespace dravon::gav
