// A STEP data set: header, instances in creation order, back-pointer index.
#pragma once
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseSchema.h"

class RoseArena;
class RoseDesign;
class RoseOutputStream;
struct RoseWriteAhead;

// What a read tells its caller and asks of it, given to one read. An empty
// hook is not called.
struct RoseReadHooks {
  // Once per read with the FILE_SCHEMA names; 0 = the design may use the
  // merged schema, anything else stops the read.
  std::function<int(RoseDesign* design, const std::vector<std::string>& schemaNames)> schema;
  // Every progressInterval instances read; non-zero stops the read.
  std::function<int(RoseDesign* design, unsigned long count)> progress;
  unsigned progressInterval = 100;
  // How far the text is read, as it is read, on the caller's thread: the
  // bytes parsed so far and the text's size, rising, the last call with the
  // size itself. A read in pieces (RoseP21ReadSplit) calls it while the
  // pieces are parsed, where the progress calls come only once they all are
  // (they are those of one pass). Part 21 text only.
  std::function<void(size_t done, size_t total)> position;
  // The name messages give the file when the path read is a copy of another
  // file (the user's): the copy's name means nothing to whoever reads them.
  // Empty: the path.
  std::string shownName;
};

// What a save tells its caller and asks of it, given to one save. An empty
// hook is not called.
struct RoseWriteHooks {
  // Every progressInterval instances written; non-zero stops the write.
  std::function<int(RoseOutputStream* out, int count)> progress;
  unsigned progressInterval = 100;
  // Name written in FILE_SCHEMA for the design's schema.
  std::function<const char*(RoseDesign* design, RoseSchema* schema)> schemaName;
  // Called right before the header comment block is written.
  std::function<int(RoseOutputStream* out)> fileOffset;
};

struct RoseHeader {
  bool hasDescription = false;
  std::vector<std::string> description;
  std::string implementationLevel;
  bool hasName = false;
  std::string name;
  std::string timeStamp;
  std::vector<std::string> author;
  std::vector<std::string> organization;
  std::string preprocessorVersion;
  std::string originatingSystem;
  std::string authorization;
  std::vector<std::string> schemas;  // FILE_SCHEMA names as read or to write
};

// Walks the users of one object: every instance holding a reference to it.
class RoseBackPointerCursor {
 public:
  // Next user, in instance order; null at the end.
  RoseObject* next();
  // Attribute of the last user through which it refers (null inside nested values of late-bound types).
  const RoseAttribute* attribute() const { return m_lastAttr; }

 private:
  friend class RoseDesign;
  const RoseDesign* m_design = nullptr;
  // Positions in the design's index.
  uint32_t m_begin = 0;
  uint32_t m_pos = 0;
  uint32_t m_end = 0;
  const RoseAttribute* m_filter = nullptr;
  const RoseAttribute* m_lastAttr = nullptr;
};

class RoseDesign {
 public:
  using RoseTypeTest = std::function<bool(const RoseEntityType*)>;
  explicit RoseDesign(std::string name, RoseSchema* schema = nullptr);
  ~RoseDesign();
  RoseDesign(const RoseDesign&) = delete;
  RoseDesign& operator=(const RoseDesign&) = delete;

  const std::string& name() const { return m_name; }
  void name(std::string n);
  const std::string& directory() const { return m_directory; }
  void directory(std::string d) { m_directory = std::move(d); }
  const std::string& fileExtension() const { return m_extension; }
  void fileExtension(std::string e) { m_extension = std::move(e); }
  std::string path() const;  // <dir><name>.<ext>
  RoseSchema* schema() const { return m_schema; }
  void schema(RoseSchema* s) { m_schema = s; }
  RoseHeader& header() { return m_header; }
  const RoseHeader& header() const { return m_header; }
  // Part 21 edition to write: 1, 2 or 3 (implementation level "1", "2;1", "3;1").
  int p21Edition() const { return m_edition; }
  void p21Edition(int e) { m_edition = e < 1 ? 1 : e > 3 ? 3 : e; }
  const std::string& saveFormat() const { return m_format; }
  void saveFormat(std::string f) { m_format = std::move(f); }
  // Application protocol recorded for FILE_SCHEMA (empty: the schema-name function decides).
  const std::string& protocolSchemaName() const { return m_protocolSchema; }
  void protocolSchemaName(std::string s) { m_protocolSchema = std::move(s); }
  // Writes <dir><name>.<ext> in the save format; errors go to the reporter.
  // The hooks, when given, are this save's; otherwise the context's serve.
  bool save(const RoseWriteHooks* hooks = nullptr);
  // Writes the Part 21 text to a file the caller made, opened for writing and
  // names: no file of the toolkit's own, no rename. False (the text may be
  // partial: the caller removes the file) when the write fails, a hook stops
  // it or the save format is another.
  bool saveTo(std::FILE* file, const RoseWriteHooks* hooks = nullptr);
  // The hooks of the save under way, or null.
  const RoseWriteHooks* saveHooks() const { return m_saveHooks; }

  // Writes the Part 21 text of the instances made since the last call to a
  // scratch file in `directory` (unnamed, gone with the design or the
  // process), numbering them as a save would; a later save copies that text
  // instead of writing them again. An instance or list changed afterwards
  // (through its setters and adders; raw storage is not watched) is written
  // anew, in its place, by the save; deleting an instance written
  // ahead drops the text and its numbers (the save writes everything). An
  // instance released after it was written ahead stays in the file. False
  // when the scratch file cannot be made or written: the save then writes
  // everything, so nothing is lost.
  bool writeAhead(const std::string& directory);
  // Gives back the memory of the instances written ahead since the last call,
  // once nothing will read them again: those of a type `mayGo` accepts that
  // have not changed since they were written. Of those, the ones a live
  // instance refers to (one that stays, or one changed after it was written:
  // a reference set or added later counts too), and those in `held` (kept by
  // the caller to refer to later), keep their number and type
  // (`isNumberOnly`); the rest go entirely and read as deleted. The save
  // copies their text as before. Reading a released instance is the
  // caller's fault (poisoned under the address sanitizer); setting a value
  // on a number-only one fails. `mayGo` is asked once per type for the
  // design's life. Time in the instances written since the last call.
  // Returns how many were released.
  size_t releaseWrittenAhead(const RoseTypeTest& mayGo, const std::vector<const RoseObject*>& held = {});
  // Forgets what was written ahead, and the numbers it gave. After a release
  // the text of released instances is lost with it, and a save fails.
  void dropWriteAhead();
  // Instance positions written ahead so far.
  size_t writtenAheadCount() const { return m_aheadCount; }
  // For the writer: what was written ahead, or null.
  RoseWriteAhead* writtenAhead() const { return m_ahead.get(); }
  // Whether text of released instances was dropped: no save can be whole.
  bool writtenAheadLost() const { return m_aheadLost; }
  // Instances given back after they were written ahead.
  size_t releasedAheadCount() const { return m_releasedAheadCount; }
  // The system's reason (errno) the last failed write of the design's text
  // gave, written ahead or saved (a full disk, a file-size limit); 0 when
  // none failed or the reason is not known.
  int writeError() const { return m_writeError; }

  // Instances in creation (file) order; deleted ones are removed from this list.
  const std::vector<RoseObject*>& instances() const { return m_instances; }
  size_t instanceCount() const { return m_instances.size(); }

  // New instance of a type (late-bound or complex types included); null for a null type.
  RoseObject* createObject(const RoseEntityType* type);
  // By name: a schema entity, a schema complex name ("length_unit_and_si_unit"),
  // otherwise a late-bound type with no attributes.
  RoseObject* createObject(std::string_view typeName);
  // Complex (AND) instance of the given partial types (supertypes are added).
  RoseObject* createComplex(const std::vector<std::string_view>& partialTypeNames);
  void deleteObject(RoseObject* o);

  // The first instance with this instance number (0 finds nothing).
  RoseObject* findById(uint32_t id) const;
  // Instances of a type and its subtypes, in instance order.
  std::vector<RoseObject*> instancesOf(const RoseEntityType* type) const;
  std::vector<RoseObject*> instancesOf(std::string_view typeName) const;

  // Back-pointer index: built on demand, released by the caller when done.
  void buildBackPointers();
  void releaseBackPointers();
  bool hasBackPointers() const { return m_usersReady; }

  // Gives back the memory of the instances that only `root` leads to, once
  // nothing will read below `root` again: the instances `root` reaches whose
  // users are all reached from `root` too, short of those an instance with a
  // user elsewhere leads to, and of those `stays` accepts (with what they
  // lead to). `root` itself stays. Of the instances that stay, those
  // `usersStay` accepts keep their users below `root` too (for a walk up from
  // them that reads its users). The instances released read as deleted from
  // the instance list and the index (`instances()` keeps a deleted
  // placeholder in their place, so positions stay); the text and lists a
  // reader made for them go with them. Text or a list set into two instances
  // must not be released with either. Needs the back pointers (none: nothing
  // is released). Pages wholly given back go to the system in runs, a few
  // hundred kilobytes held back at most. Returns how many were released.
  using RoseObjectTest = std::function<bool(const RoseObject*)>;
  size_t releaseReachedOnlyFrom(RoseObject* root, const RoseObjectTest& stays = nullptr,
                                const RoseObjectTest& usersStay = nullptr);
  // Releases `o` as above when nothing refers to it (an instance released
  // counts as nothing); true when released.
  bool releaseIfUnused(RoseObject* o);
  size_t releasedCount() const { return m_releasedCount; }
  // Whether `o` is (or was, released) an instance of this design, without reading it.
  bool holds(const RoseObject* o) const;
  // Memory of released instances given back to the system.
  size_t bytesReleased() const;
  // The largest instance number, released instances included.
  uint32_t largestEntityId() const;
  // Whether an instance refers to `target`: users(target) would give one.
  bool hasUsers(const RoseObject* target) const;
  // Users of an object, optionally only through one attribute; empty without the index.
  RoseBackPointerCursor users(const RoseObject* target, const RoseAttribute* through = nullptr) const;
  // Instances of `type` (subtypes count) whose `attribute` refers to `target`, appended to `out`.
  size_t usedin(const RoseEntityType* type, const RoseAttribute* attribute, const RoseObject* target,
                RoseAggregate& out) const;

  // Types met at run time (late-bound names, complex combinations), owned by the design.
  const RoseEntityType* lateBoundType(std::string_view upperName, unsigned slots);
  const RoseEntityType* complexType(const std::vector<RoseTypeFactory::Partial>& partials);

  // Storage.
  RoseArena& arena() { return *m_arena; }
  // Instances of the types `lasting` accepts, and what is made right after
  // one (text, lists), are allocated apart from the rest, so that what a
  // release gives back of the rest leaves whole pages to return.
  void allocateApart(RoseTypeTest lasting);
  void* allocate(size_t bytes);
  const char* copyString(std::string_view s);
  const char* intern(std::string_view s);  // one copy per distinct text
  // Copies external text and standalone aggregates into the design before storing `v`.
  RoseValue adopt(const RoseValue& v);
  RoseAggregate* newAggregate(RoseAggKind kind);
  // What an absent aggregate attribute reads as: empty, and adding to it does nothing.
  RoseAggregate* emptyAggregate();
  size_t memoryUsed() const;

 private:
  friend class RoseP21Reader;
  friend class RoseP28Reader;
  friend struct RoseReaderSupport;
  friend class RoseReaderStore;
  friend class RoseObject;
  friend class RoseAggregate;
  RoseObject* allocateObject(const RoseEntityType* type, unsigned slots);
  // The same in another arena (a reader's thread fills one of its own).
  RoseObject* allocateObject(RoseArena& arena, const RoseEntityType* type, unsigned slots);
  RoseAggregate* newAggregate(RoseArena& arena, RoseAggKind kind);
  // A list whose `bytes` of elements follow its header in one allocation (a
  // reader's list, which holds exactly what it was read with).
  RoseAggregate* newPackedAggregate(RoseArena& arena, size_t bytes);
  RoseAggregate* newPackedAggregate(size_t bytes);
  // Takes over the memory of such an arena: it lives as long as the design.
  void adoptArena(RoseArena& arena);
  void appendInstance(RoseObject* o);
  // Numbers of the types of the instances, each once (those deleted may stay).
  const std::vector<uint32_t>& typesPresent() const;
  void releaseInstance(RoseObject* o);
  void releaseOwned(const RoseValue& v, int depth);
  // An instance or list written ahead changes: the save writes its instance anew.
  void changedAfterWrittenAhead(const RoseObject* o, const RoseValue& v);
  void changedAfterWrittenAhead();  // a list, marked changed
  // A value set in or added to what was written ahead: what it refers to must
  // keep at least its number.
  void referencedAfterWrittenAhead(const RoseValue& v);
  void markReferenced(const RoseObject* t);
  void releaseStorage(const void* p, size_t bytes);
  RoseArena& arenaFor(const RoseEntityType* type);
  // Stores a value set into `owner`: its text beside `owner`.
  RoseValue adoptFor(const RoseObject* owner, const RoseValue& v);
  // The slot `owner` keeps the adopted value `v` in (out of line beside `owner` when it does not fit).
  RoseSlot slotFor(const RoseObject* owner, const RoseValue& v);
  // releaseOwned and releaseWritten for a stored slot: the value and, kept out of line, its place.
  void releaseOwnedSlot(const RoseSlot& s, int depth);
  void releaseWrittenSlot(const RoseSlot& s, const std::vector<const RoseAggregate*>& kept, int depth);
  // Bytes in the arena holding `p` (a list's storage beside its header).
  void* allocateBeside(const void* p, size_t bytes);
  // The text, lists and boxes of a value written ahead, lists in `kept` aside.
  void releaseWritten(const RoseValue& v, const std::vector<const RoseAggregate*>& kept, int depth);
  // Takes a released instance out of the list and the number index.
  void forgetInstance(RoseObject* o);

  std::string m_name, m_directory, m_extension = "stp", m_format = "step", m_protocolSchema;
  const RoseWriteHooks* m_saveHooks = nullptr;
  RoseSchema* m_schema;
  RoseHeader m_header;
  int m_edition = 1;
  std::unique_ptr<RoseArena> m_arena;
  std::unique_ptr<RoseArena> m_lasting;  // see allocateApart
  RoseArena* m_current;                  // where text and lists go
  // A type test's answers by type number, asked once each.
  struct TypeAnswers {
    static constexpr int8_t kUnknown = -1;
    static constexpr uint32_t kLargest = 1u << 20;
    std::vector<int8_t> answers;
    bool ask(const RoseTypeTest& test, const RoseEntityType* type) {
      const uint32_t n = type->number();
      return n < answers.size() && answers[n] != kUnknown ? answers[n] == 1 : first(test, type);
    }
    bool first(const RoseTypeTest& test, const RoseEntityType* type);
  };
  RoseTypeTest m_lastingTest;
  TypeAnswers m_typeLasting;
  TypeAnswers m_typeMayGo;  // of releaseWrittenAhead
  std::vector<RoseObject*> m_instances;
  std::vector<std::unique_ptr<RoseEntityType>> m_runtimeTypes;
  std::unordered_map<std::string, const RoseEntityType*> m_runtimeByKey;
  std::unordered_map<std::string_view, const char*> m_interned;
  mutable std::unordered_map<uint32_t, RoseObject*> m_byId;
  // typesPresent: the instances before m_typesSeenUpTo were looked at.
  mutable std::vector<uint32_t> m_typesPresent;
  mutable std::vector<bool> m_typeSeen;  // by type number
  mutable size_t m_typesSeenUpTo = 0;
  mutable bool m_byIdReady = false;
  // Back pointers in CSR form: the users of instance k are at positions
  // useStart(k) .. useStart(k) + useCount(k) of m_useUser (the user's
  // position) and m_useSlot (its slot). There is one entry per reference
  // and one count per instance, so both are kept small: a count or a slot
  // of kWide or more is looked up in a table (few instances have that many
  // users, few types that many slots), and the start is kept for every
  // kStartEvery instances, those between adding their counts to it.
  static constexpr uint8_t kWide = 255;
  static constexpr size_t kStartEvery = 16;
  uint32_t useCount(size_t k) const {
    return m_useCount[k] != kWide ? m_useCount[k] : m_useCountWide.find(uint32_t(k))->second;
  }
  uint32_t useStart(size_t k) const;
  uint32_t useSlot(uint32_t use) const {
    return m_useSlot[use] != kWide ? m_useSlot[use] : m_useSlotWide.find(use)->second;
  }
  friend class RoseBackPointerCursor;
  std::vector<uint8_t> m_useCount;  // by instance position
  std::unordered_map<uint32_t, uint32_t> m_useCountWide;
  std::vector<uint32_t> m_useBase;  // useStart of every kStartEvery-th instance
  std::vector<uint32_t> m_useUser;
  std::vector<uint8_t> m_useSlot;
  std::unordered_map<uint32_t, uint32_t> m_useSlotWide;  // by position in m_useSlot
  bool m_usersReady = false;
  RoseAggregate* m_empty = nullptr;
  RoseObject* m_placeholder = nullptr;  // in the place of released instances
  size_t m_releasedCount = 0;
  uint32_t m_largestReleasedId = 0;
  std::vector<uint64_t> m_walkMarks;  // of releaseReachedOnlyFrom, kept between its walks
  uint16_t m_number;                  // in RoseDesignNumbers, for its instances and aggregates
  std::unique_ptr<RoseWriteAhead> m_ahead;
  uint32_t m_aheadCount = 0;  // instance positions written ahead
  // Released after writing ahead: positions below m_releasedAhead were
  // looked at; m_referenced marks, by position, those a live instance refers to.
  uint32_t m_releasedAhead = 0;
  std::vector<bool> m_referenced;
  size_t m_releasedAheadCount = 0;
  bool m_aheadLost = false;  // text of released instances was dropped
  int m_writeError = 0;
};
