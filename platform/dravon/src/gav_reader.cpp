// Decodes GAV files. Every count, length, offset and reference is checked against the data
// present before it is used (docs/gav-format.md, "Reading").
#include <zlib.h>

#include <cstring>
#include <set>

#include "dravon/gav.h"
#include "dravon/limits.h"
#include "geometry.hpp"
#include "gav_body.hpp"
#include "gav_io.hpp"

namespace dravon::gav {

// Version and revision keep only their low 16 bits, each stored low byte first: version 1,
// revision 2 gives the bytes 01 00 02 00 after the signature. The CRC-32 covers these first 12
// bytes.
std::string FileHeader(int version, int revision) {
  Writer w;
  w.Raw(kMagic, 8);
  w.bytes.push_back(static_cast<char>(version & 0xFF));
  w.bytes.push_back(static_cast<char>((version >> 8) & 0xFF));
  w.bytes.push_back(static_cast<char>(revision & 0xFF));
  w.bytes.push_back(static_cast<char>((revision >> 8) & 0xFF));
  // crc32(0, Z_NULL, 0) yields zlib's initial CRC value, which crc32_z then extends over the
  // bytes.
  w.u32(static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(w.bytes.data()), 12)));
  return std::move(w.bytes);
}

namespace {

// Shared across the chunks of one file: bodies keeps each decoded body with its element tables in
// file order, and assemblies keeps each assembly as read. A serial number in the file is a 1-based
// position in one of these vectors.
struct Decoder : BodyContext {
  Decoder(Model& model, int file_revision) : m(model), revision(file_revision) {}
  Model& m;
  int revision = 0;
  std::vector<BodyTables> bodies;
  std::vector<Assembly*> assemblies;

  template <class T>
  T* Pick(Reader& r, const std::vector<T*>& table, bool allow_none, const char* what) {
    // r.ref bounds the index by the table size, so table[i - 1] stays in range; 0, when allowed,
    // and any failed read both give null.
    std::uint32_t i = r.ref(table.size(), allow_none, what);
    return (i == 0 || r.failed()) ? nullptr : table[i - 1];
  }

  // A typed reference. Inside a body chunk only that body and its own rows can be named; the
  // body is added to `bodies` only at the end of its chunk, so it is answered from `current`.
  dv_Element* TypedRef(Reader& r, const BodyTables* current) override {
    // One table byte, a body serial and an index, 9 bytes in all; GetNote counts note elements at
    // 9 bytes each for this reason.
    const std::uint8_t table = r.u8();
    // Each field's offset is taken before it is read, so a failure can name the field at fault.
    const std::size_t body_field = r.offset();
    const std::uint32_t body_serial = r.u32();
    const std::size_t index_field = r.offset();
    const std::uint32_t index = r.u32();
    if (r.failed()) return nullptr;
    // Bodies and assemblies are named by index alone, so their body serial must be 0.
    if (table == kBodyTable || table == kAssemblyTable) {
      if (body_serial != 0)
        return r.FailAt(body_field, "reference to a body or assembly carries a body number"), nullptr;
      if (table == kAssemblyTable) {
        // ASMB is accepted only after the BODY chunks, so no assembly exists yet while a body
        // chunk is read; the current != nullptr test refuses the reference there.
        if (current != nullptr || index == 0 || index > assemblies.size())
          return r.FailAt(index_field, "assembly reference " + std::to_string(index) + " is not available here"),
                 nullptr;
        return assemblies[index - 1];
      }
      if (current != nullptr) {
        if (index != current->serial)
          return r.FailAt(index_field, "body reference " + std::to_string(index) + " is not available here"), nullptr;
        return current->body;
      }
      if (index == 0 || index > bodies.size())
        return r.FailAt(index_field, "body reference " + std::to_string(index) + " is not available here"), nullptr;
      return bodies[index - 1].body;
    }
    // body_field - 1 is the offset of the table byte.
    if (table == kNone || table > kLoopTable)
      return r.FailAt(body_field - 1, "element table " + std::to_string(table) + " is undefined"), nullptr;
    const BodyTables* t = nullptr;
    // Inside a body chunk only that body's own serial resolves; outside, any body already read can
    // be named.
    if (current != nullptr)
      t = body_serial == current->serial ? current : nullptr;
    else if (body_serial >= 1 && body_serial <= bodies.size())
      t = &bodies[body_serial - 1];
    if (t == nullptr)
      return r.FailAt(body_field,
                      "element reference into body " + std::to_string(body_serial) + " is not available here"),
             nullptr;
    // A single bounds check serves all ten element tables: index must lie in 1..size.
    auto pick = [&](const auto& list) -> dv_Element* {
      if (index == 0 || index > list.size()) {
        r.FailAt(index_field,
                 "element reference " + std::to_string(index) + " is outside 1.." + std::to_string(list.size()));
        return nullptr;
      }
      return list[index - 1];
    };
    switch (table) {
      case kVertexTable: return pick(t->vertices);
      case kEdgeTable: return pick(t->edges);
      case kFaceTable: return pick(t->faces);
      case kVolumeTable: return pick(t->volumes);
      case kCurveTable: return pick(t->curves);
      case kSurfaceTable: return pick(t->surfaces);
      case kTSurTable: return pick(t->tsurs);
      case kAxisTable: return pick(t->axes);
      case kShellTable: return pick(t->shells);
      case kLoopTable: return pick(t->loops);
      // Values 1 to 12 other than 5 and 11 all have a case above, and the others were refused
      // earlier, so this branch only completes the switch.
      default: r.Fail("element table " + std::to_string(table) + " is undefined"); return nullptr;
    }
  }

  Note* GetNote(Reader& r, const BodyTables* current) override {
    Note* n = m.Make<Note>();
    n->id = r.i32();
    n->owner = current != nullptr ? static_cast<dv_Element*>(current->body) : &m;
    n->body = current != nullptr ? current->body : nullptr;
    // count caps the number at what the remaining bytes can hold, 9 per reference, so a huge count
    // cannot drive a long loop.
    std::uint32_t count = r.count(9, "note element");
    for (std::uint32_t i = 0; i < count && !r.failed(); ++i) {
      const std::size_t start = r.offset();
      dv_Element* e = TypedRef(r, current);
      // A null reference means the reader has failed, and the loop stops.
      if (e == nullptr) break;
      std::vector<Note*>* list = NotesOf(e);
      // NotesOf gives the element's list of notes, or null for kinds of element that take none.
      // The note returned here still records the elements attached before this one.
      if (list == nullptr) return r.FailAt(start, "a note cannot be attached to that kind of element"), n;
      n->elements.push_back(e);
      list->push_back(n);
    }
    // Each property is two strings, each at least a 4-byte length.
    std::uint32_t properties = r.count(8, "note property");
    for (std::uint32_t i = 0; i < properties && !r.failed(); ++i) {
      std::string key = r.str("note key");
      std::string value = r.str("note value");
      n->properties.emplace_back(std::move(key), std::move(value));
    }
    return n;
  }

  // Fields come in fixed order. Each double must be finite, both units positive and the tolerances
  // non-negative. The checks are guarded by !r.failed(), so only the first problem is reported.
  void Head(Reader& r, HeaderValues& h) {
    for (int& v : h.writer_version) v = r.i32();
    h.originating_id = r.i32();
    m.org_cad_id = h.originating_id;
    m.dst_cad_id = r.i32();
    h.execution_type = r.i32();
    m.execution_type = h.execution_type;
    h.product_id = r.i64();
    for (int& v : m.org_file_ver) v = r.i32();
    for (int& v : m.product_ver) v = r.i32();
    m.unit_mm = r.finite("model unit");
    if (!r.failed() && m.unit_mm <= 0) r.Fail("the model unit must be positive");
    m.org_unit_mm = r.finite("originating unit");
    if (!r.failed() && m.org_unit_mm <= 0) r.Fail("the originating unit must be positive");
    for (double& t : m.tolerances) {
      t = r.finite("tolerance");
      if (!r.failed() && t < 0) r.Fail("tolerances must not be negative");
    }
    m.tol_coinc_org_mm = r.finite("coincidence tolerance");
    h.extension = r.str("file extension");
    h.body_extension = r.str("body file extension");
    Get(r, m.native);
  }

  void Body_(Reader& r) {
    BodyTables t;
    // The serial is set before decoding, so typed references inside the chunk match
    // current->serial. The body joins bodies only after its chunk, which keeps it unreachable
    // through bodies while the chunk is read.
    t.serial = static_cast<std::uint32_t>(bodies.size() + 1);
    DecodeBody(r, m, t, *this);
    bodies.push_back(std::move(t));
  }

  void Assemblies(Reader& r) {
    // Smallest assembly: numbers, name, unit, flag, Native, Part, Mass, attribute count.
    std::uint32_t n = r.count(12 + 4 + 8 + 1 + 20 + 32 + 49 + 4, "assembly");
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Assembly* a = m.Make<Assembly>();
      a->geometry_in_mm = true;
      a->number = r.i32();
      a->flag1 = r.i32();
      a->flag2 = r.i32();
      a->name = r.str("assembly name");
      a->org_unit_mm = r.finite("assembly unit");
      if (!r.failed() && a->org_unit_mm <= 0) r.Fail("assembly unit must be positive");
      a->top = r.u8() != 0;
      Get(r, a->native);
      Get(r, a->part);
      Get(r, a->mass);
      GetUserAttributes(r, m, a->user_attributes, nullptr);
      m.assemblies.push_back(a);
      assemblies.push_back(a);
    }
    // The start of the instance table is kept, so cycle and depth errors found later point at it.
    const std::size_t instances = r.offset();
    // At least 117 bytes per instance row.
    n = r.count(4 + 1 + 4 + 4 + 4 + 96 + 4, "instance");
    // Every instance in file order; instance colour paths refer to these rows by 1-based index.
    std::vector<Instance*> rows;
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      Instance* inst = m.Make<Instance>();
      rows.push_back(inst);
      // 0 means the instance has no parent assembly.
      inst->parent = Pick(r, assemblies, true, "instance parent");
      std::uint8_t kind = r.u8();
      if (kind == kBodyTable) {
        // All BODY chunks precede ASMB, so any body of the file can be named here.
        std::uint32_t k = r.ref(bodies.size(), false, "instance body");
        if (!r.failed()) {
          inst->content = bodies[k - 1].body;
          bodies[k - 1].body->instances.push_back(inst);
        }
      } else if (kind == kAssemblyTable) {
        // Every assembly is read before the instances, so a row may name any assembly, even its
        // own parent. CheckAcyclic therefore has to refuse cycles afterwards.
        Assembly* a = Pick(r, assemblies, false, "instance assembly");
        if (a != nullptr) {
          inst->content = a;
          a->referenced_by.push_back(inst);
        }
      } else {
        r.Fail("instance content kind " + std::to_string(kind) + " is undefined");
      }
      inst->number = r.i32();
      inst->name = r.str("instance name");
      for (double& v : inst->placement) v = r.finite("placement");
      inst->visible = r.in_range(0, 1, "instance visibility");
      // A row joins its parent only once it is fully read.
      if (inst->parent) inst->parent->instances.push_back(inst);
    }
    // Runs only when every row was read, so every instance has content or no parent.
    if (!r.failed()) CheckAcyclic(r, instances);
    if (!r.failed() && revision >= 2) InstanceColours(r, rows);
  }

  // Each path names instances placed one in another, outermost first; a path has one colour.
  void InstanceColours(Reader& r, const std::vector<Instance*>& rows) {
    // The smallest row is a path length, one 4-byte reference and three doubles: 4 + 4 + 24 = 32
    // bytes.
    const std::uint32_t n = r.count(4 + 4 + 24, "instance colour");
    std::set<std::vector<Instance*>> paths;
    for (std::uint32_t c = 0; c < n && !r.failed(); ++c) {
      const std::size_t row = r.offset();
      InstanceColour colour;
      const std::uint32_t length = r.count(4, "instance colour path");
      // A path longer than the deepest allowed chain of assemblies cannot exist, and an empty path
      // names no instance.
      if (!r.failed() && (length == 0 || length > static_cast<std::uint32_t>(dv_MaxAssemblyDepth)))
        return r.Fail("instance colour path of " + std::to_string(length) + " instances, not 1.." +
                      std::to_string(dv_MaxAssemblyDepth));
      for (std::uint32_t k = 0; k < length && !r.failed(); ++k) {
        Instance* i = Pick(r, rows, false, "instance colour path");
        if (i == nullptr) return;
        // Each instance after the first must be placed in the assembly that the previous one
        // places. The path [i1, i2] needs i2->parent == i1->content, while the first instance may
        // sit anywhere.
        if (!colour.path.empty() && i->parent != colour.path.back()->content)
          return r.Fail("instance colour path: an instance not placed in the assembly the one before places");
        colour.path.push_back(i);
      }
      for (double& v : colour.rgb) {
        v = r.finite("instance colour");
        if (!r.failed() && (v < 0.0 || v > 1.0)) return r.Fail("instance colour component outside 0..1");
      }
      if (r.failed()) return;
      // The set is checked before the push, so the model never holds two colours for one path.
      if (!paths.insert(colour.path).second) return r.FailAt(row, "a second colour for one instance path");
      m.instance_colours.push_back(std::move(colour));
    }
  }

  // An assembly must not contain itself, nor hold a chain of assemblies deeper than
  // dv_MaxAssemblyDepth: one depth-first pass over the tree, without recursion.
  void CheckAcyclic(Reader& r, std::size_t instances) {
    // serial is reused as a 0-based index into state and levels, overwriting whatever it held.
    for (std::size_t i = 0; i < assemblies.size(); ++i) assemblies[i]->serial = static_cast<std::uint32_t>(i);
    std::vector<std::uint8_t> state(assemblies.size(), 0);  // 0 new, 1 on the path, 2 done
    std::vector<int> levels(assemblies.size(), 1);          // of a done assembly: itself and the deepest below
    std::vector<std::pair<Assembly*, std::size_t>> stack;
    for (Assembly* root : assemblies) {
      if (state[root->serial] != 0) continue;
      stack.emplace_back(root, 0);
      state[root->serial] = 1;
      while (!stack.empty()) {
        // A reference into the stack. It is not used after emplace_back or pop_back in the same
        // pass, because each of those ends the pass and the binding is renewed.
        auto& [a, next] = stack.back();
        // Once all children are visited, every child assembly is done, since one still on the path
        // would have failed as a cycle. Its level is then final: if A holds B and B holds C, the
        // levels are C 1, B 2 and A 3.
        if (next == a->instances.size()) {
          state[a->serial] = 2;
          for (Instance* i : a->instances)
            if (auto* child = As<Assembly>(i->content))
              levels[a->serial] = std::max(levels[a->serial], levels[child->serial] + 1);
          if (levels[a->serial] > dv_MaxAssemblyDepth)
            return r.FailAt(instances, "assembly \"" + a->name + "\" holds a chain of assemblies deeper than " +
                                           std::to_string(dv_MaxAssemblyDepth) + " levels");
          stack.pop_back();
          continue;
        }
        auto* child = As<Assembly>(a->instances[next++]->content);
        if (child == nullptr) continue;
        // A child still on the current path means the chain leads back to it.
        if (state[child->serial] == 1) return r.FailAt(instances, "assembly \"" + child->name + "\" contains itself");
        // Children already done are not visited again; their level is used when the parent
        // finishes.
        if (state[child->serial] == 0) {
          state[child->serial] = 1;
          stack.emplace_back(child, 0);
        }
      }
    }
  }
};

}  // namespace

Body* CopyBody(Model& m, Body& source) {
  // With serial 1, references inside the payload match the fresh decoder's first body, whose
  // serial is also 1.
  source.serial = 1;
  const std::string payload = EncodeBody(source);
  // m.current_body is saved and restored around the decode, so the copy leaves the model's current
  // body as it was.
  Body* current = m.current_body;
  Decoder d(m, dv_GavFormatRevision);
  // Offset 0, so any error names a position within the payload.
  Reader r(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), 0);
  d.Body_(r);
  m.current_body = current;
  if (r.failed()) return nullptr;
  // Copied from the source explicitly after the decode.
  d.bodies[0].body->geometry_in_mm = source.geometry_in_mm;
  return d.bodies[0].body;
}

bool DecodeModel(const unsigned char* data, std::size_t size, Model& m, HeaderValues& h, std::string& error) {
  struct Memory : ByteSource {
    explicit Memory(const unsigned char* bytes) : data(bytes) {}
    const unsigned char* data;
    // Points into the caller's buffer and never answers null; the size passed to DecodeModel
    // bounds every request.
    const unsigned char* Bytes(std::size_t offset, std::size_t) override { return data + offset; }
  } source(data);
  return DecodeModel(source, size, m, h, error);
}

bool DecodeModel(ByteSource& source, std::size_t size, Model& m, HeaderValues& h, std::string& error) {
  auto fail = [&](std::size_t offset, const std::string& what) {
    error = "at byte " + std::to_string(offset) + ": " + what;
    return false;
  };
  if (size < kFileHeaderSize) return fail(0, "the file is too short to be a GAV file");
  const unsigned char* header = source.Bytes(0, kFileHeaderSize);
  if (header == nullptr) return false;
  if (std::memcmp(header, kMagic, 8) != 0) return fail(0, "not a GAV file (wrong signature)");
  const int version = header[8] | header[9] << 8;
  const int revision = header[10] | header[11] << 8;
  std::uint32_t header_crc;
  std::memcpy(&header_crc, header + 12, 4);
  // The checksum is checked before the version, so a damaged header is not reported as an
  // unsupported version.
  if (header_crc != static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), header, 12)))
    return fail(12, "file header checksum mismatch");
  if (version != dv_GavFormatVersion)
    return fail(8, "GAV format version " + std::to_string(version) + "." + std::to_string(revision) +
                       " is not supported (this reader knows version " + std::to_string(dv_GavFormatVersion) + ")");

  // The revision tells Assemblies whether instance colours follow, and tells the end check which
  // chunks must be consumed exactly.
  Decoder d(m, revision);
  // HEAD must come first. BODY chunks follow, and at most one ASMB may come after HEAD or the
  // bodies. MNOT is accepted once, before any LAY2, and LAY2 is accepted once. Nothing may follow
  // END.
  enum Stage { kStart, kHead, kBodies, kAssemblies, kNotes, kSecondLayer, kEnd } stage = kStart;
  std::size_t pos = kFileHeaderSize;
  while (pos < size) {
    if (stage == kEnd) return fail(pos, "data after the END chunk");
    // Every chunk needs its 16-byte header and 4-byte checksum, 20 bytes in all.
    if (size - pos < kChunkHeaderSize + kChunkTrailerSize) return fail(pos, "truncated chunk header");
    const unsigned char* head = source.Bytes(pos, kChunkHeaderSize);
    if (head == nullptr) return false;
    std::uint32_t tag, flags;
    std::uint64_t length;
    std::memcpy(&tag, head, 4);
    std::memcpy(&flags, head + 4, 4);
    std::memcpy(&length, head + 8, 8);
    const std::string name = TagName(tag);
    if ((flags & ~kFlagCritical) != 0)
      return fail(pos + 4, "chunk " + name + " has undefined flag bits set (" + std::to_string(flags) + ")");
    // length is compared with the space left instead of being added to pos, so a huge length
    // cannot overflow. With size 100 and pos 16, at most 64 bytes are accepted.
    if (length > size - pos - kChunkHeaderSize - kChunkTrailerSize)
      return fail(pos + 8, "chunk " + name + " claims " + std::to_string(length) + " bytes, more than the file holds");
    // The whole chunk is asked for at once, so header, payload and checksum lie in one window.
    // head is not used again after this call.
    const unsigned char* chunk = source.Bytes(pos, kChunkHeaderSize + length + kChunkTrailerSize);
    if (chunk == nullptr) return false;
    const unsigned char* payload = chunk + kChunkHeaderSize;
    std::uint32_t stored_crc;
    std::memcpy(&stored_crc, payload + length, 4);
    // The checksum covers the chunk header and the payload.
    uLong crc = crc32_z(crc32(0L, Z_NULL, 0), chunk, kChunkHeaderSize);
    crc = crc32_z(crc, payload, length);
    if (stored_crc != static_cast<std::uint32_t>(crc))
      return fail(pos + kChunkHeaderSize + length, "chunk " + name + " checksum mismatch");

    // The base offset makes every Reader error cite a position in the file.
    Reader r(payload, length, pos + kChunkHeaderSize);
    auto order = [&](bool ok) {
      // FailAt empties the reader, so the decode that follows reads only zeros and stops quickly;
      // the error then names the chunk's start.
      if (!ok) r.FailAt(pos, "chunk " + name + " is out of order");
    };
    if (tag == kTagHead) {
      order(stage == kStart);
      d.Head(r, h);
      stage = kHead;
    } else if (stage == kStart) {
      return fail(pos, "the first chunk is " + name + ", not HEAD");
    } else if (tag == kTagBody) {
      order(stage == kHead || stage == kBodies);
      d.Body_(r);
      stage = kBodies;
    } else if (tag == kTagAssemblies) {
      order(stage == kHead || stage == kBodies);
      d.Assemblies(r);
      stage = kAssemblies;
    } else if (tag == kTagModelNotes) {
      order(stage != kNotes && stage != kSecondLayer);
      std::uint32_t n = r.count(12, "model note");
      for (std::uint32_t i = 0; i < n && !r.failed(); ++i) m.notes.push_back(d.GetNote(r, nullptr));
      stage = kNotes;
    } else if (tag == kTagSecondLayer) {
      if (revision < 1) return fail(pos, "chunk LAY2 in a revision-0 file, which has no second layer");
      order(stage != kSecondLayer);
      std::vector<Body*> bodies;
      for (const BodyTables& t : d.bodies) bodies.push_back(t.body);
      DecodeSecondLayer(r, bodies, [&d](Reader& rr) { return d.TypedRef(rr, nullptr); });
      stage = kSecondLayer;
    } else if (tag == kTagEnd) {
      // END carries the number of bodies and assemblies, which must match what was decoded.
      std::uint32_t bodies = r.u32(), assemblies = r.u32();
      if (!r.failed() && (bodies != d.bodies.size() || assemblies != d.assemblies.size()))
        r.FailAt(pos + kChunkHeaderSize, "END counts " + std::to_string(bodies) + " bodies and " +
                                             std::to_string(assemblies) + " assemblies, the file holds " +
                                             std::to_string(d.bodies.size()) + " and " +
                                             std::to_string(d.assemblies.size()));
      stage = kEnd;
    } else if (flags & kFlagCritical) {
      return fail(pos, "chunk " + name + " is required but unknown to this reader (written by a newer kernel)");
    } else {
      // The unknown chunk's checksum has already been checked above.
      pos += kChunkHeaderSize + length + kChunkTrailerSize;  // optional chunk of a later revision
      continue;
    }
    // Later revisions may append fields to a chunk; this revision must consume it exactly.
    if (!r.failed() && !r.at_end() && revision <= dv_GavFormatRevision)
      r.FailAt(r.offset(), std::to_string(r.remaining()) + " unexplained bytes at the end of chunk " + name);
    if (r.failed()) {
      // The Reader's message already begins with "at byte N"; the chunk name is put in front of
      // it.
      error = "chunk " + name + " " + r.error();
      return false;
    }
    pos += kChunkHeaderSize + length + kChunkTrailerSize;
  }
  // The loop ends exactly at size, since each step advances pos by one chunk that fits in the
  // file.
  if (stage != kEnd) return fail(size, "the file ends without an END chunk (truncated)");
  return true;
}

}  // namespace dravon::gav
