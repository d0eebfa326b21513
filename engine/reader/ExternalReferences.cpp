
/*
 * Follows references from the STEP file being read to other STEP files and reads each referenced
 * file into one body. Documents of a product definition and external identification assignments
 * give a file name; GetExternalFilePath resolves it against the folder of the file currently read,
 * and LoadExternalStepFile opens it, reads it through the caller's read_design and deletes its
 * design. Shared state in Files (LoadedDocuments, FilesBeingRead, OpenStepFiles,
 * CurrentStepFilePath) caches results by absolute path and guards against cycles and deep nesting.
 * The outer file's path, progress counters and product assemblies are saved before a nested read
 * and put back by scope guards on every return.
 */
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "core/STEPUtilQueries.h"
#include "core/StepFilePasses.h"
#include "core/TextEncoding.h"
#include "core/ZipEntryInput.h"
#include "reader/PreScanStepFile.h"
#include "reader/ProductQueries.h"
#include "reader/STEP2VOD.h"
#include "reader/StepFileOpening.h"
#include "win32/Files.h"
#include "win32/Process.h"

using namespace product_queries;

namespace {

// Debug level from which the temporary copies of a referenced file are kept (role.keep_copies).
constexpr int kKeepTemporaryFilesLevel = 3;
// Category given to ReportEntityFailure when a reference cannot be followed.
constexpr int kExternalCategory = 10;
constexpr int kFullPathSize = 4096;
// Compared without case; their order is also the order FollowedExtensionsText lists them in.
constexpr const char* kStepExtensions[] = {"stp", "step", "ste", "xml", "p28"};

}  // namespace

// The separator before entry i is "" for the first, " or " for the last and ", " otherwise, giving
// ".stp, .step, .ste, .xml or .p28".
std::string FollowedExtensionsText() {
  std::string text;
  const std::size_t count = std::size(kStepExtensions);
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + "." + kStepExtensions[i];
  return text;
}

namespace {

// Only whether the name has any extension; null counts as none.
bool HasExtension(const char* text) { return text != nullptr && !rose_file::extension(text).empty(); }

bool IsStepLike(const std::string& name) {
  const std::string extension = rose_file::extension(name);
  for (const char* accepted : kStepExtensions)
    if (STEPUtil::IsEqualNoCase(extension.c_str(), accepted)) return true;
  return false;
}

// Folder (with its final separator) of the file being read.
std::string ReferencingFolder(const std::string& file_path) {
  // Both separators are looked for, so "a/b\\c.stp" gives "a/b\\"; a bare name gives an empty
  // folder and the reference stays relative.
  const std::size_t separator = file_path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : file_path.substr(0, separator + 1);
}

// Converted to local encoding for the system call and back to UTF-8; when _fullpath fails the path
// comes back unchanged, so a key may then be relative.
std::string AbsolutePath(const std::string& utf8_path) {
  const std::string local = STEPUtil::Utf8ToLocal(utf8_path.c_str());
  std::vector<char> full(kFullPathSize);
  if (win32::_fullpath(full.data(), local.c_str(), full.size()) == nullptr) return utf8_path;
  return STEPUtil::LocalToUtf8(full.data());
}

// True when the file begins as an exchange file does: "ISO-10303-21;" for
// Part 21, an XML document whose root is iso_10303_28 for Part 28 (leading
// blanks and a UTF-8 byte-order mark allowed). A native CAD file does not.
bool StartsAsStepFile(const std::string& utf8_path) {
  std::FILE* file = win32::fopen(STEPUtil::Utf8ToLocal(utf8_path.c_str()).c_str(), "rb");
  if (file == nullptr) return false;
  // Only the first 4096 bytes are tested; a Part 28 root name lying further in is not found.
  char buffer[4096];
  const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string_view head(buffer, size);
  // The byte-order mark is removed before the blanks, so blanks before it are not allowed.
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  head.remove_prefix(start);
  if (head.substr(0, 13) == "ISO-10303-21;") return true;
  // Loose Part 28 test: a leading "<" and the root's name anywhere in the head.
  return head.substr(0, 1) == "<" && head.find("iso_10303_28") != std::string_view::npos;
}

// Only a warning: the caller returns false and the run goes on without that file.
void ReportReferenceCycle(const std::string& file_name) {
  const std::string text = "Externally referenced STEP file \"" + file_name +
                           "\" is already being read (a reference cycle); it is not read again";
  ShowMessage(kWarningMessage, 0, text.c_str());
}

// The reader's progress counters of one file, put back when the file that
// interrupted them is done.
struct ProgressState {
  // Declared first so that the default initializers below read through an already bound reference.
  ReadProgress& counters;
  std::int64_t total = counters.TotalEntityCount;
  std::int64_t expected[kEntityCountCategories];
  std::int64_t translated[kEntityCountCategories];
  int calls = counters.TranslatedCallCount;
  int last_percent = counters.LastProgressPercent;
  bool completed = counters.ProgressCompleted;
  explicit ProgressState(ReadProgress& of) : counters(of) {
    std::copy(std::begin(counters.ExpectedEntityCounts), std::end(counters.ExpectedEntityCounts), expected);
    std::copy(std::begin(counters.TranslatedEntityCounts), std::end(counters.TranslatedEntityCounts), translated);
  }
  void Restore() const {
    counters.TotalEntityCount = total;
    std::copy(std::begin(expected), std::end(expected), counters.ExpectedEntityCounts);
    std::copy(std::begin(translated), std::end(translated), counters.TranslatedEntityCounts);
    counters.TranslatedCallCount = calls;
    counters.LastProgressPercent = last_percent;
    counters.ProgressCompleted = completed;
  }
};

// A design's instances are freed with it: no key of it may stay behind where
// a later design could reuse the address. Keys are told by where they lie: a
// released instance is not read.
void ForgetInstancesOf(RoseDesign* design, std::map<RoseObject*, dv_Handle>* entity_map, ProductWalk* walk,
                       PendingFreeGeometry* free_geometry) {
  // Done before the design is deleted, since entries whose keys it holds would otherwise point at
  // freed instances.
  for (auto it = entity_map->begin(); it != entity_map->end();)
    it = design->holds(it->first) ? entity_map->erase(it) : std::next(it);
  for (auto it = walk->SolidBodies.begin(); it != walk->SolidBodies.end();)
    it = design->holds(it->first) ? walk->SolidBodies.erase(it) : std::next(it);
  for (auto it = walk->OccurrenceInstances.begin(); it != walk->OccurrenceInstances.end();)
    it = design->holds(it->first) ? walk->OccurrenceInstances.erase(it) : std::next(it);
  for (auto it = walk->VisitedItems.begin(); it != walk->VisitedItems.end();)
    it = design->holds(*it) ? walk->VisitedItems.erase(it) : std::next(it);
  for (auto it = free_geometry->DatumAxisCurves.begin(); it != free_geometry->DatumAxisCurves.end();)
    it = design->holds(*it) ? free_geometry->DatumAxisCurves.erase(it) : std::next(it);
}

}  // namespace

// Assignments whose assigned_id looks like a STEP file are counted first; only when there are none
// are documents counted, by the extension of their id (or name when the id is null), falling back
// to the name's extension when the id has none.
void ReferencedFiles::CountExternalReferences(ReadProgress* progress) {
  RoseDesign* design = rose_context().currentDesign();
  if (design == nullptr) return;
  for (RoseObject* object : design->instancesOf("external_identification_assignment")) {
    const char* assigned = object->getString("assigned_id");
    if (assigned != nullptr && IsStepLike(assigned)) ++ExternalReferenceCount;
  }
  if (ExternalReferenceCount == 0) {
    for (RoseObject* object : design->instancesOf(stp_document::type())) {
      auto* document = rose_cast<stp_document>(object);
      const char* tested = document->id() != nullptr ? document->id() : document->name();
      if (tested == nullptr) continue;
      // A failing item is reported (message 20005) and skipped.
      try {
        std::string extension = rose_file::extension(tested);
        if (extension.empty() && document->name() != nullptr) extension = rose_file::extension(document->name());
        if (IsStepLike("." + extension)) ++ExternalReferenceCount;
      } catch (const std::bad_alloc&) {
        throw;  // out of memory fails the run, not one item
      } catch (const std::exception&) {
        ReportMessage(tested, 20005, nullptr);
      }
    }
  }
  // 4 is the base the meter starts at; each read referenced file then moves it on (see
  // LoadExternalStepFile).
  if (ExternalReferenceCount != 0) progress->MainMeterOverride = 4;
}

// Only a document's id is tested here, not its name.
bool STEP2VOD::HasStepDocument(stp_product_definition_with_associated_documents* definition) {
  if (definition == nullptr) return false;
  const SetOfstp_document* documents = definition->documentation_ids();
  for (std::size_t i = 0; documents != nullptr && i < documents->size(); ++i) {
    const stp_document* document = documents->get(i);
    if (document != nullptr && document->id() != nullptr && IsStepLike(document->id())) return true;
  }
  return false;
}

// The id wins over the name; an assignment using the document with an extended assigned_id, or
// else an extended source name, then overrides both, and the visitor returns false once such a
// name is found.
std::string STEP2VOD::GetDocumentFileName(stp_document* document) {
  if (document == nullptr) return std::string();
  std::string file_name;
  if (HasExtension(document->id())) {
    file_name = document->id();
  } else if (HasExtension(document->name())) {
    file_name = document->name();
  }
  ForEachUser(document, nullptr, [&](RoseObject* user) {
    auto* assignment = rose_cast<stp_external_identification_assignment>(user);
    if (assignment == nullptr) return true;
    if (HasExtension(assignment->assigned_id())) {
      file_name = assignment->assigned_id();
      return false;
    }
    // The source names the file as an identifier or, from some systems, as
    // an untyped string.
    const stp_external_source* source = assignment->source();
    const char* source_name = nullptr;
    if (source != nullptr)
      source_name = source->source_id().is_identifier() ? source->source_id()._identifier()
                                                        : source->source_id().value().asString();
    if (HasExtension(source_name)) {
      file_name = source_name;
      return false;
    }
    return true;
  });
  return file_name;
}

// For a current file "C:/a/top.stp" and name "p.stp" this gives "C:/a/p.stp"; names without a STEP
// extension give an empty path.
std::string STEP2VOD::GetExternalFilePath(const std::string& file_name, bool name_only) {
  if (!IsStepLike(file_name)) return std::string();
  return name_only ? file_name : ReferencingFolder(Files.CurrentStepFilePath) + file_name;
}

bool STEP2VOD::LoadDocumentFile(stp_document* document, dv_Handle* body, const ReadCurrentDesign& read_design) {
  if (document == nullptr || body == nullptr) return false;
  const std::string name = GetDocumentFileName(document);
  if (name.empty()) return false;
  // Guards on the name as written; LoadExternalStepFile also guards on the absolute path.
  if (std::find(Files.OpenStepFiles.begin(), Files.OpenStepFiles.end(), name) != Files.OpenStepFiles.end()) {
    ReportReferenceCycle(name);
    return false;
  }
  Files.OpenStepFiles.push_back(name);
  // The destructor pops the name on every return from here, an exception included.
  struct Pop {
    std::list<std::string>& files;
    ~Pop() { files.pop_back(); }
  } pop{Files.OpenStepFiles};
  return LoadExternalStepFile(name, nullptr, body, read_design);
}

// Documents are tried in order until one yields a body; a document with no kind is always
// followed.
bool STEP2VOD::LoadExternalPartDocument(stp_product_definition_with_associated_documents* definition, dv_Handle* body,
                                        const ReadCurrentDesign& read_design) {
  if (definition == nullptr || body == nullptr) return false;
  const SetOfstp_document* documents = definition->documentation_ids();
  if (documents == nullptr || documents->size() == 0) return false;
  bool followed = false;
  for (std::size_t i = 0; i < documents->size(); ++i) {
    stp_document* document = documents->get(i);
    if (document == nullptr) continue;
    const std::string name = GetDocumentFileName(document);
    if (const stp_document_type* kind = document->kind()) {
      const char* data_type = kind->product_data_type();
      // With originating CAD id kCadIdV5 or kCadIdV6 only the "geometry" data type is followed,
      // otherwise every type but "cad_filename".
      const bool catia = Geometry.OriginatingCadId == kCadIdV5 || Geometry.OriginatingCadId == kCadIdV6;
      const bool follow =
          catia ? STEPUtil::IsEqualNoCase(data_type, "geometry") : !STEPUtil::IsEqualNoCase(data_type, "cad_filename");
      // A document of the native CAD file is followed only when its file is
      // in fact a STEP file (a missing one is then reported as not found).
      if (!follow && !name.empty()) {
        const std::string path = GetExternalFilePath(name, false);
        const std::string absolute = path.empty() ? std::string() : AbsolutePath(path);
        // A missing file counts as a STEP file so that it is followed and reported as not found.
        const bool step_file = !path.empty() && (!rose_file::exists(absolute) || StartsAsStepFile(absolute));
        if (!step_file) {
          const std::string text = "Externally referenced file \"" + name + "\" is not a STEP file; it is not read";
          ShowMessage(kWarningMessage, 0, text.c_str());
          continue;
        }
      } else if (!follow) {
        continue;
      }
    }
    followed = true;
    const bool read = LoadExternalStepFile(name, nullptr, body, read_design);
    // Success is judged by the body, not by the result: an unreadable file still yields an empty
    // body, which ends the search with false.
    if (*body != nullptr) {
      if (IsForcedErrorCategory("ExternalDoc"))
        ReportEntityFailure(nullptr, kExternalCategory, definition, "LoadExternalPartDocument");
      return read;
    }
    if (Options->DebugLevel > 0) ReportMessage(name.c_str(), 20002, nullptr);
  }
  // Reported only when at least one document was followed and none gave a body.
  if (followed) ReportEntityFailure(nullptr, kExternalCategory, definition, "LoadExternalPartDocument");
  return false;
}

bool STEP2VOD::LoadExternalStepFile(const std::string& file_name, RoseObject* entity, dv_Handle* body,
                                    const ReadCurrentDesign& read_design) {
  if (file_name.empty() || body == nullptr) return false;
  const std::string relative = GetExternalFilePath(file_name, false);
  if (relative.empty()) return false;
  // One key per file however it is named: the same file reached from two
  // folders is read once.
  const std::string key = AbsolutePath(relative);
  // A cached key returns true even when the earlier read left an empty part; a file not found is
  // never cached and is looked for again.
  if (auto found = Files.LoadedDocuments.find(key); found != Files.LoadedDocuments.end()) {
    *body = found->second;
    return true;
  }
  if (std::find(Files.FilesBeingRead.begin(), Files.FilesBeingRead.end(), key) != Files.FilesBeingRead.end()) {
    ReportReferenceCycle(file_name);
    return false;
  }

  // Refused once more than kMaxReferencedFileDepth files are being read; only the first too-deep
  // file is reported, since TooDeepFile stays set.
  if (Files.FilesBeingRead.size() > ReferencedFiles::kMaxReferencedFileDepth) {
    if (Files.TooDeepFile.empty()) {
      const std::string text = "Externally referenced STEP file \"" + file_name + "\" lies deeper than " +
                               std::to_string(ReferencedFiles::kMaxReferencedFileDepth) +
                               " levels of referenced files; it is not read";
      ReportError(dv_GetModel(), kReadingCategory, 0, nullptr, text.c_str());
      Files.TooDeepFile = file_name;
    }
    return false;
  }

  const ko_QnStepToGavOpt& options = *Options;
  const int process_id = win32::_getpid();
  const std::string outer_path = Files.CurrentStepFilePath;
  // The outer counters are saved before the nested read changes them.
  const ProgressState outer_progress(Progress);
  struct RestoreOuter {
    std::string& current;
    const std::string& path;
    const ProgressState& progress;
    ~RestoreOuter() {
      current = path;
      progress.Restore();
    }
  } restore_outer{Files.CurrentStepFilePath, outer_path, outer_progress};
  // From here nested references resolve against this file's folder until RestoreOuter puts the
  // outer path back.
  Files.CurrentStepFilePath = key;

  // Opened as the input is: the file itself, never one of the same name in
  // the working folder, is copied.
  StepFileRole role;
  role.shown_name = file_name;
  // The process id and a fresh number for each copy keep nested and repeated reads from sharing
  // temporary names.
  role.copy_name = Files.TemporaryFolder + STEPUtil::PrePassReferenceCopyName(process_id, Files.TemporaryCopyNumber++);
  role.scan_copy_name =
      Files.TemporaryFolder + STEPUtil::PreScanReferenceCopyName(process_id, Files.TemporaryCopyNumber++);
  role.two_byte = options.DirectConvert2ByteCharacter != 0;
  role.keep_copies = options.DebugLevel >= kKeepTemporaryFilesLevel;
  RoseContext& toolkit = rose_context();
  RoseDesign* outer_design = toolkit.currentDesign();
  // What the toolkit says of a part it reads is shown as it comes; of one it
  // cannot read, it is the reason of the one warning that names the part.
  ToolkitMessageHold toolkit_messages;
  // The toolkit's messages name the referenced file by its path, not its copy.
  const OpenedStepFile opened = OpenForLoading(key, key, role);
  if (opened.failure == OpenFailure::kNotFound) {
    ReportMessage("STEP2VOD", 20001, file_name.c_str());
    if (entity != nullptr)
      ReportEntityFailure(nullptr, kExternalCategory, entity,
                          "Externally referenced STEP file not found for the document");
    return false;
  }
  RoseDesign* design = opened.design;
  std::string unread_reason;
  // Only messages of ROSE_ERROR or worse count; "C:/a/p.stp: bad header" becomes "p.stp: bad
  // header", and several join as " (m1; m2)".
  if (opened.failure == OpenFailure::kNotRead)
    for (const auto& [severity, line] : toolkit_messages.Take())
      if (severity >= ROSE_ERROR) {
        // Named as the reference names it, as the warning does.
        std::string reason = line;
        if (reason.rfind(key + ":", 0) == 0) reason.replace(0, key.size(), file_name);
        unread_reason += (unread_reason.empty() ? " (" : "; ") + reason;
      }
  toolkit_messages.Release();
  if (!unread_reason.empty()) unread_reason += ")";
  // Its destructor runs on every return below, before RestoreOuter's: it drops the design's vertex
  // magnitudes from Edges, deletes the design and makes the outer design current again.
  struct ReleaseDesign {
    RoseContext& toolkit;
    RoseDesign* design;
    RoseDesign* outer;
    EdgeCaches& edges;
    ~ReleaseDesign() {
      edges.ForgetDesign(design);
      if (design != nullptr) toolkit.deleteDesign(design);
      toolkit.currentDesign(outer);
    }
  } release_design{toolkit, design, outer_design, Edges};

  bool read = false;
  // An empty, named body stands for the part so that the assembly still has it.
  if (design == nullptr) {
    *body = nullptr;
    dv_addbdy(Walk.NextBodyNumber++, -1, -1, body);
    if (*body != nullptr) dv_SetBodyName(*body, STEPUtil::StepTextToUtf8(file_name.c_str()).c_str());
    // The run goes on without the part, as without a part file that is missing: a warning.
    const std::string text = "Externally referenced STEP file \"" + file_name + "\" " + Reason(opened) + unread_reason +
                             "; its part is left empty";
    ShowMessage(kWarningMessage, 0, text.c_str());
    if (entity != nullptr)
      ReportEntityFailure(nullptr, kExternalCategory, entity, "Externally referenced STEP file corrupt");
  } else {
    dv_ShowMessageInStatusLog("Start of reading STEP external reference file.");
    {
      // The inner file starts with no assemblies, and the outer ones come back as soon as this
      // block ends, right after read_design.
      std::map<long, dv_Handle> outer_assemblies;
      outer_assemblies.swap(Walk.ProductAssemblies);
      struct RestoreAssemblies {
        std::map<long, dv_Handle>& current;
        std::map<long, dv_Handle>& saved;
        ~RestoreAssemblies() { current.swap(saved); }
      } restore_assemblies{Walk.ProductAssemblies, outer_assemblies};
      // Pushed only around the read itself, so the cycle test above sees just the files still
      // being read.
      Files.FilesBeingRead.push_back(key);
      struct PopFile {
        std::vector<std::string>& files;
        ~PopFile() { files.pop_back(); }
      } pop_file{Files.FilesBeingRead};
      *body = read_design(file_name.c_str());
    }
    if (Files.ExternalReferenceCount != 0) {
      const std::uint64_t sequence = Files.ExternalFileSequence++;
      // With N references, file k (from 0) sets 4 + 76(k+1)/N in integer division: for N = 4 the
      // meter reads 23, 42, 61, 80.
      Progress.MainMeterOverride = static_cast<int>((sequence * 76 + 76) / Files.ExternalReferenceCount + 4);
    }
    dv_ShowMessageInStatusLog("End of reading STEP external reference file.");
    read = true;
    // Must precede release_design's destructor, which deletes the design.
    ForgetInstancesOf(design, &EntityMap, &Walk, &FreeGeometry);
  }
  // Cached whether or not the design was read, so a corrupt file is reported once.
  Files.LoadedDocuments[key] = *body;
  return read;
}
