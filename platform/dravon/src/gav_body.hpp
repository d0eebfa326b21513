// The BODY chunk of GAV files (docs/gav-format.md, "BODY"), both directions: one encoder and one
// decoder per table, in the order the document lists them.
#pragma once

#include <cstdint>
#include <vector>

#include "gav_codec.hpp"
#include "model.hpp"

namespace dravon::gav {

// The rows of one body as read, by 1-based position, for its references.
struct BodyTables {
  Body* body = nullptr;
  std::uint32_t serial = 0;  // position of the BODY chunk
  bool uv_curves = true;     // false: the edge uses' uv curves are checked, then dropped
  std::vector<Vertex*> vertices;
  std::vector<Curve*> curves;
  std::vector<Edge*> edges;
  std::vector<Surface*> surfaces;
  std::vector<TSur*> tsurs;
  std::vector<Volume*> volumes;
  std::vector<Shell*> shells;
  std::vector<Face*> faces;
  std::vector<Loop*> loops;
  std::vector<FaceUse*> face_uses;
  std::vector<Axis*> axes;
};

// What a body's notes and feature groups need from the whole file: typed references and notes.
class BodyContext {
 public:
  virtual ~BodyContext() = default;
  virtual dv_Element* TypedRef(Reader& r, const BodyTables* current) = 0;
  virtual Note* GetNote(Reader& r, const BodyTables* current) = 0;
};

// The elements of a list that are alive, in order.
template <class T>
std::vector<T*> Live(const std::vector<T*>& list) {
  std::vector<T*> out;
  out.reserve(list.size());
  for (T* e : list)
    if (e->alive) out.push_back(e);
  return out;
}

void EncodeBody(Body& b, Writer& w);
// Reads one BODY payload into t (t.serial set by the caller); the body joins the model at the end.
void DecodeBody(Reader& r, Model& m, BodyTables& t, BodyContext& context);

// Records shared with the other chunks.
void PutUserAttributes(Writer& w, const std::vector<UserAttribute*>& list);
void GetUserAttributes(Reader& r, Model& m, std::vector<UserAttribute*>& list, Body* body);
void PutNote(Writer& w, const Note& n);

}  // namespace dravon::gav
