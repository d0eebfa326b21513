// GAV encoding and decoding of the whole model (docs/gav-format.md).
#pragma once

#include <array>
#include <functional>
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
  int format_revision = 2;  // 0 leaves the second layer out, 1 the instance colours
};

std::string EncodeHead(const Model& m, const HeaderValues& h);
std::string EncodeBody(Body& b);
// From revision 2 the chunk ends with the instance colours (of paths whose instances are written).
std::string EncodeAssemblies(const std::vector<Assembly*>& assemblies, const std::vector<Body*>& bodies, const Model& m,
                             int revision);
// The model holds a colour of a path whose instances are all in it.
bool HasInstanceColours(const Model& m);
// The instance a colour is given for (the path's last), alive or not.
std::string InstanceColourName(const InstanceColour& colour);
std::string EncodeModelNotes(const Model& m);
std::string EncodeEnd(std::uint32_t body_count, std::uint32_t assembly_count);

// Streams the whole model as a GAV file into sink, one chunk at a time with bounded buffers;
// false when the sink fails. Assigns the scratch serial numbers of every element.
bool EncodeModel(Model& m, const HeaderValues& h, ByteSink& sink);

// Where a decode takes the bytes of a file from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes [offset, offset + n) of the file, valid until the next call; null when they cannot be
  // had. Asked only within the file's size.
  virtual const unsigned char* Bytes(std::size_t offset, std::size_t n) = 0;
};

// Decodes a complete GAV file into the (empty) model m. Returns false with a message naming the
// byte offset of the problem; m may then hold a part of the file and must be cleared. Without
// uv_curves the edge uses' uv curves are checked like the rest but not kept.
bool DecodeModel(const unsigned char* data, std::size_t size, Model& m, HeaderValues& h, std::string& error,
                 bool uv_curves = true);
// The same from a source of size bytes, asked for one chunk at a time in file order. When the
// source answers null the decode stops with false (the error then names no cause).
bool DecodeModel(ByteSource& source, std::size_t size, Model& m, HeaderValues& h, std::string& error,
                 bool uv_curves = true);

// A deep copy of a body (everything the body chunk holds) added to the model; null on failure.
Body* CopyBody(Model& m, Body& source);

// Typed references (model scope unless inside a BODY chunk), written after the bodies they name.
Table TableOf(const dv_Element* e);
bool Referable(const dv_Element* e);
void PutTypedRef(Writer& w, const dv_Element* e);
void PutTypedRefs(Writer& w, const std::vector<dv_Element*>& elements);

// The second layer's chunk (g3_gav.cpp). Encoding needs the first layer's serial numbers.
bool HasSecondLayer();
void EncodeSecondLayer(Writer& w);
using TypedRefReader = std::function<dv_Element*(Reader&)>;
void DecodeSecondLayer(Reader& r, const std::vector<Body*>& bodies, const TypedRefReader& typed_ref);

// The file header for a version and revision.
std::string FileHeader(int version, int revision);

}  // namespace dravon::gav
