// Saving a design and the final rewrite of the written file.
//
// The file is written under a temporary name beside the output, rewritten
// there, and only then renamed over the output: a failure at any step leaves
// an earlier file of that name as it was and removes the run's temporary
// files (the text pass's copy stays at the debug levels that keep it).
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/STEPErrorReporter.h"
#include "core/Messages.h"
#include "core/StepFilePasses.h"
#include "step_toolkit/RoseP21.h"
#include "win32/Files.h"
#include "win32/Process.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterSchemaTable.h"
#include "writer/WriterState.h"

namespace {

// Geometry and topology below a body's shape items: what a release after
// each body gives back. The design asks once per type.
bool IsBelowItems(const RoseEntityType* type) {
  static const char* const kBelowItems[] = {
      "cartesian_point",    "vertex", "edge",    "loop",   "face_bound", "face",
      "connected_face_set", "curve",  "surface", "vector", "placement",  "definitional_representation"};
  for (const char* name : kBelowItems)
    if (type->isa(RoseSchema::merged().findType(name))) return true;
  return false;
}

constexpr int kSaveFailed = 30;
constexpr int kRenameFailed = 50;
constexpr int kNoDesign = 60;
constexpr int kCommentRewriteFailed = 70;
constexpr int kTemporaryNameTaken = 80;
constexpr int kNameTries = 100;  // temporary names tried past files left in the way
constexpr int kCopyFailed = 2;
constexpr int kCopyUnreadable = 10;
constexpr int kRewriteFailed = 20;
constexpr int kKeepCopiesLevel = 3;       // debug level from which the text pass's copy is kept
constexpr std::size_t kClaimsHeld = 256;  // files saved aside that keep their descriptor and lock

// The maker's comment block: 100 bytes laid over the toolkit's banner of the
// same size. Only the first 97 are written, so the banner's closing "*/" and
// newline end the comment.
std::string MakerCommentBlock() {
  std::string address = "www.koravel.example";
  address.resize(22, ' ');
  std::string block = "\n/*" + std::string(28, ' ') + "\n * Created by " + "Koravel Co. Ltd." + "\n * " + address +
                      std::string(6, ' ') + "\n */  ";
  return block;
}
constexpr std::size_t kCommentBytesWritten = 97;

void ReportOutputError(const std::string& text) {
  ReportError(dv_GetModel(), kOutputFileCategory, 0, nullptr, text.c_str());
}

// The text pass's copy, beside the written file: "gav2stp<pid>.stp", or when
// a file of that name is in the way (left by an earlier run whose process
// had the same id), the first free "gav2stp<pid>_<n>.stp".
std::string PostPassCopyPath(std::string directory) {
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  const std::string first = STEPUtil::PostPassCopyName(win32::_getpid());
  std::string path = directory + first;
  for (int n = 1; n < kNameTries; ++n) {
    struct stat taken {};
    if (::lstat(win32::ToNativePath(path.c_str()).c_str(), &taken) != 0) break;
    path = directory + first.substr(0, first.size() - 4) + "_" + std::to_string(n) + ".stp";
  }
  return path;
}

// Gives the new file the permission bits of the file it replaces.
void KeepPermissions(const std::string& from, const std::string& to) {
  struct stat existing {};
  if (::stat(win32::ToNativePath(from.c_str()).c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::chmod(win32::ToNativePath(to.c_str()).c_str(), existing.st_mode & 07777);
}

// Renames a saved file over the final name; on failure the temporary file
// goes and the earlier file stays.
pellam::Status PutInPlace(const std::string& temporary_path, const std::string& final_path) {
  KeepPermissions(final_path, temporary_path);
  // A device, FIFO or socket that took the name since the file check keeps it.
  if (!win32::MayReplaceNative(win32::ToNativePath(final_path.c_str()).c_str())) {
    win32::RemoveTemporaryFile(temporary_path.c_str());
    ReportOutputError("Cannot replace STEP file " + final_path + ": it is not a regular file");
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kRenameFailed, final_path};
  }
  if (std::rename(win32::ToNativePath(temporary_path.c_str()).c_str(),
                  win32::ToNativePath(final_path.c_str()).c_str()) != 0) {
    const int reason = errno;
    win32::RemoveTemporaryFile(temporary_path.c_str());
    ReportOutputError("Cannot replace STEP file " + final_path + ": " + std::strerror(reason));
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kRenameFailed, final_path};
  }
  win32::ForgetTemporaryFile(temporary_path.c_str());
  return pellam::Status();
}

}  // namespace

std::string StepSchemaName(const ProtocolChoice& choice, RoseSchema* schema) {
  switch (choice.Protocol) {
    case 1:
    case 2:
    case 3:
    case 4:
      // The same names as the design schema recorded by the header, so that
      // both ways of naming FILE_SCHEMA agree.
      return ChooseSchema(choice.Protocol, choice.FileVersion, choice.ExternalReference).DesignSchema;
    default: return schema != nullptr ? schema->name() : "";
  }
}

int RecordCommentOffset(WriterState& state, RoseOutputStream* stream) {
  if (stream == nullptr) return 3;
  state.CommentOffset = static_cast<long>(stream->position());
  return 0;
}

RoseWriteHooks WriterSaveHooks(WriterState& state) {
  RoseWriteHooks hooks;
  hooks.progress = [&state](RoseOutputStream*, int count) {
    ReportWriteProgress(state.Progress, true, count);
    return 0;  // the toolkit never stops
  };
  hooks.progressInterval = 100;
  // The toolkit copies the name at once; the buffer lives as long as the hooks.
  auto name = std::make_shared<std::string>();
  hooks.schemaName = [&state, name](RoseDesign*, RoseSchema* schema) {
    *name = StepSchemaName(state.Schema, schema);
    return name->c_str();
  };
  hooks.fileOffset = [&state](RoseOutputStream* stream) { return RecordCommentOffset(state, stream); };
  return hooks;
}

pellam::Status VOD2STEP::SaveDesign(const char* stem, bool put_in_place) {
  RoseDesign* design = CurrentDesign;
  if (design == nullptr) return pellam::Error{pellam::ErrorKind::kToolkitFailure, kNoDesign};
  design->name(stem != nullptr ? stem : "");
  const std::string final_name = design->name();
  if (design->header().name.empty()) design->header().name = final_name;
  design->directory(Output.Directory);
  design->p21Edition(Options->FileVersion == 1 ? 2 : Options->FileVersion == 2 ? 3 : 1);
  design->saveFormat(Options->ExportP28Xml ? "p28-raw" : "step");
  design->fileExtension(Output.Extension);
  const std::string final_path = design->path();

  // The temporary name, beside the output so that the rename is atomic, is
  // short whatever the output's name, and apart from the text pass's copy. It
  // is claimed exclusively and registered, so that an interrupted run removes
  // it; the toolkit then writes into it (Part 28: over it).
  // A name left by an earlier run is passed over.
  const std::string temporary_stem = "gav2stp" + std::to_string(win32::_getpid()) + "_part";
  std::string temporary_path;
  std::FILE* claim = nullptr;
  // Files saved aside keep their names until the end: the next starts past them.
  const std::size_t first = CurrentWriterState.Files.SavedAside.size();
  for (std::size_t n = first; claim == nullptr && n < first + static_cast<std::size_t>(kNameTries); ++n) {
    design->name(temporary_stem + (n > 0 ? std::to_string(n) : std::string()));
    temporary_path = design->path();
    claim = win32::CreateTemporaryFile(temporary_path.c_str());
    if (claim == nullptr && errno != EEXIST) break;
  }
  if (claim == nullptr) {
    design->name(final_name);
    ReportOutputError("Cannot create the temporary file " + temporary_path);
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kTemporaryNameTaken, temporary_path};
  }
  // Held open and locked while the run lives: a later run's sweep of stale
  // temporary files passes it over even where it cannot see this process.
  ::flock(fileno(claim), LOCK_EX | LOCK_NB);
  struct CloseClaim {
    std::FILE* file;
    ~CloseClaim() {
      if (file != nullptr) std::fclose(file);
    }
  } close_claim{claim};

  // The toolkit names the file it writes, the temporary one: the user's is meant.
  const std::string temporary_name = design->name();
  ToolkitMessageFilter user_names([&](std::string& text) {
    for (const auto& [temporary, user] : {std::pair{temporary_path, final_path}, {temporary_name, final_name}}) {
      for (std::size_t at = text.find(temporary); at != std::string::npos; at = text.find(temporary, at + user.size()))
        text.replace(at, temporary.size(), user);
    }
    // A save that fails is told once, below, with the file's whole name and the system's reason.
    return text.rfind("Cannot write " + final_path, 0) != 0 &&
           text.rfind(final_name + " cannot be written: text written ahead of it was lost", 0) != 0;
  });
  CurrentWriterState.CommentOffset = -1;
  const RoseWriteHooks hooks = WriterSaveHooks(CurrentWriterState);
  // Part 21 text goes straight into the claimed file: no file of the
  // toolkit's own is renamed over it (which would also start its writeback).
  if (!(Options->ExportP28Xml ? design->save(&hooks) : design->saveTo(claim, &hooks))) {
    win32::RemoveTemporaryFile(temporary_path.c_str());
    design->name(final_name);
    // The system's reason (a full disk, a file-size limit), as the user can act on it.
    std::string text = "Cannot write STEP file " + final_path;
    if (design->writeError() != 0) text += std::string(": ") + std::strerror(design->writeError());
    if (win32::FileExists(final_path.c_str())) text += "; an earlier file of that name is kept";
    ReportOutputError(text);
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, kSaveFailed, final_path};
  }

  // Whatever fails from here, the temporary file goes: the earlier output
  // stays as it was, and the run fails.
  const int rewritten = PostProcess();
  design->name(final_name);
  if (rewritten != 0) {
    win32::RemoveTemporaryFile(temporary_path.c_str());
    const int reason = Output.LastPostPassError;
    const std::string why = reason != 0 ? std::string(": ") + std::strerror(reason) : std::string();
    const std::string kept = win32::FileExists(final_path.c_str()) ? "; an earlier file of that name is kept" : "";
    if (rewritten == kCopyFailed) {
      ReportOutputError("Cannot rewrite STEP file " + final_path + ": the copy " + Output.LastPostPassCopy +
                        " cannot be made" + why + kept);
    } else {
      // The text pass keeps its copy of a text it broke off; the run made it
      // and the run failed, so it goes too (kept for debugging only).
      const bool copy_made = rewritten == kCopyUnreadable || rewritten == kRewriteFailed;
      if (copy_made && Options->DebugLevel < kKeepCopiesLevel) win32::remove(Output.LastPostPassCopy.c_str());
      ReportOutputError("Cannot rewrite STEP file " + final_path + why + kept);
    }
    if (Options->RemoveStepEncodedStringLineFeed) return PostPassError(rewritten, final_path, Output.LastPostPassCopy);
    return pellam::Error{pellam::ErrorKind::kOutputNotWritable, rewritten, final_path};
  }

  if (!put_in_place) {
    std::vector<FileSavedAside>& aside = CurrentWriterState.Files.SavedAside;
    FileSavedAside file{temporary_path, final_path, nullptr};
    // Each waiting file holds a descriptor: past the bound they wait unlocked.
    if (aside.size() < kClaimsHeld) {
      file.Claim = std::shared_ptr<std::FILE>(claim, [](std::FILE* held) { std::fclose(held); });
      close_claim.file = nullptr;
    }
    aside.push_back(std::move(file));
    return pellam::Status();
  }
  return PutInPlace(temporary_path, final_path);
}

pellam::Status VOD2STEP::PlaceFilesSavedAside() {
  std::vector<FileSavedAside>& aside = CurrentWriterState.Files.SavedAside;
  for (std::size_t i = 0; i < aside.size(); ++i) {
    const bool replacing = win32::FileExists(aside[i].Final.c_str());
    const pellam::Status placed = PutInPlace(aside[i].Temporary, aside[i].Final);
    aside[i].Claim.reset();
    if (!placed) {
      aside.erase(aside.begin(), aside.begin() + static_cast<std::ptrdiff_t>(i + 1));
      DiscardFilesSavedAside();
      return placed;
    }
    // An earlier file of the name is replaced as the main output is, and named.
    if (replacing) ShowMessage(kWarningMessage, 0, ("The earlier file " + aside[i].Final + " is replaced.").c_str());
  }
  aside.clear();
  return pellam::Status();
}

void VOD2STEP::DiscardFilesSavedAside() {
  std::vector<FileSavedAside>& aside = CurrentWriterState.Files.SavedAside;
  for (FileSavedAside& file : aside) {
    file.Claim.reset();
    win32::RemoveTemporaryFile(file.Temporary.c_str());
  }
  aside.clear();
}

int VOD2STEP::PostProcess() {
  RoseDesign* design = CurrentDesign;
  if (design == nullptr) return kNoDesign;
  const std::string path = design->path();
  Output.LastPostPassCopy.clear();
  Output.LastPostPassError = 0;
  if (Options->RemoveStepEncodedStringLineFeed) {
    // Beside the written file: the working folder may be read-only or full.
    Output.LastPostPassCopy = PostPassCopyPath(design->directory());
    return PostProcessStepFile(path.c_str(), Output.LastPostPassCopy.c_str(), Options->ModifyStepHeader,
                               Options->ExportP28Xml, Options->DebugLevel < kKeepCopiesLevel,
                               &Output.LastPostPassError);
  }
  const long offset = CurrentWriterState.CommentOffset;
  if (!Options->ModifyStepHeader || offset <= 0) return 0;
  std::FILE* file = win32::fopen(path.c_str(), "r+b");
  if (file == nullptr) {
    Output.LastPostPassError = errno;
    ReportOutputError("ModifySTEPFormat");
    return kCommentRewriteFailed;
  }
  const std::string block = MakerCommentBlock();
  bool written = std::fseek(file, offset, SEEK_SET) == 0 &&
                 std::fwrite(block.data(), 1, kCommentBytesWritten, file) == kCommentBytesWritten;
  if (!written) Output.LastPostPassError = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    Output.LastPostPassError = errno;
  }
  if (!written) {
    ReportOutputError("ModifySTEPFormat");
    return kCommentRewriteFailed;
  }
  return 0;
}

// What stays, apart from what goes; shells too: the solids that stay refer
// to them, so they keep their numbers, and would each hold a page of the
// geometry where they were.
void VOD2STEP::AllocateBodiesApart() {
  CurrentDesign->allocateApart([](const RoseEntityType* type) {
    return !IsBelowItems(type) || type->isa(RoseSchema::merged().findType("connected_face_set"));
  });
}

// The geometry and topology of a body written ahead: past the body the
// writer keeps no pointer to them (its element maps are cleared with each
// body) but its point cache and the shared origin placement, and reads none,
// so they go. What an instance that stays refers to keeps its number.
void VOD2STEP::ReleaseWrittenBody() {
  std::vector<const RoseObject*> held;
  for (const auto& point : CurrentWriterState.Geometry.PointCache) held.push_back(point.second);
  held.push_back(SharedEntities.OriginPlacement);
  CurrentDesign->releaseWrittenAhead(IsBelowItems, held);
}
