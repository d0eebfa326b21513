// Saving and opening documents: the plug-ins' chunks through binary archives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Registry.h"
#include "rhino_sdk/DocumentFile.h"
#include "win32/Files.h"

namespace rhino_host {

namespace {

// The nearest folder of the path that exists when it is no folder (a
// regular file standing where the path needs a folder); "" otherwise.
std::string FolderThatIsAFile(const std::string& path) {
  // Climbs the path one component at a time: for /a/b/c.doc it tries /a/b, then /a. The first one
  // that exists decides: a folder gives "", anything else is returned. A path with no slash, or
  // only a leading one, gives "".
  std::string folder = path;
  while (true) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "";
    folder.resize(slash);
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? "" : folder;
    // ENOENT and ENOTDIR mean keep climbing; any other stat error stops with "".
    if (errno != ENOENT && errno != ENOTDIR) return "";
  }
}

// Writes the bytes to a temporary file in the target's folder and renames it over the target, so
// the target holds either the old contents or the new ones.
bool WriteAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  if (const std::string file = FolderThatIsAFile(path); !file.empty())
    return *error = "cannot write " + path + ": " + file + " is a file, not a folder", false;
  // A document never takes the place of a device, FIFO or socket.
  if (!win32::MayReplaceNative(path.c_str()))
    return *error = "cannot write " + path + ": it is not a regular file", false;
  // The document keeps its mode; a new one gets what the umask leaves of
  // 0666, as a file made in place would (mkstemp makes 0600).
  struct stat existing;
  mode_t mode;
  if (stat(path.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. A mask of
    // 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The temporary file sits in the same folder, so the rename stays on one file system.
  std::string temporary = path + ".tmp-XXXXXX";
  int fd = mkstemp(temporary.data());
  // The user knows the document, not its temporary file.
  if (fd < 0) return *error = "cannot write " + path + ": " + std::strerror(errno), false;
  std::size_t done = 0;
  // A partial write continues where it stopped and EINTR retries. Any other error, or a write of
  // zero bytes, ends the loop with done short.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The mode is set and the data flushed before the rename, so the target never appears with its
  // contents half written.
  bool ok = done == bytes.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // close runs even when an earlier step failed, and a failed close fails the write too.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  *error = "cannot write " + path + ": " + std::strerror(errno);
  // On any failure the temporary file is removed and the target is left as it was.
  unlink(temporary.c_str());
  return false;
}

// Reads in 64 KiB blocks. Reading stops when the next block would pass kMaxDocumentFileBytes; end
// of file is then not reached, so an oversized file fails.
bool ReadAll(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return *error = "cannot open " + path, false;
  std::uint8_t block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    if (bytes->size() + n > kMaxDocumentFileBytes) break;
    bytes->insert(bytes->end(), block, block + n);
  }
  // Succeeds only when reading reached end of file with no error.
  bool ok = !std::ferror(f) && std::feof(f);
  std::fclose(f);
  if (!ok) *error = "cannot read " + path + " (or it is larger than 1 GiB)";
  return ok;
}
}  // namespace

// Builds the container from the open document's views and each plug-in's chunk, checks it, and
// writes it. Only after the write succeeds is the new path recorded on the document.
bool Host::SaveDocument(const std::string& path, std::string* error) {
  auto& s = *registry_;
  if (s.doc == nullptr) return *error = "no document", false;
  DocumentFile file;
  file.unit_system = static_cast<int>(s.doc->UnitSystem());
  for (const auto& view : HostAccess::Views(*s.doc)) {
    DocumentView saved;
    saved.id = view->ViewId();
    // Page views are stored as kind 1 and all other views as 0.
    saved.kind = view->Kind() == CRhinoView::page_view ? 1 : 0;
    saved.name = ON_wString(view->ActiveViewport().Name()).ToUtf8();
    ON_BufferArchive viewport;
    view->ActiveViewport().VP().Write(viewport);
    saved.viewport = viewport.Buffer();
    const ON_Plane& plane = view->ActiveViewport().ConstructionPlane().m_plane;
    // The plane's origin, x axis and y axis, nine doubles in that order. OpenDocument rebuilds the
    // plane from the same frame.
    const double frame[9] = {plane.origin.x, plane.origin.y, plane.origin.z, plane.xaxis.x, plane.xaxis.y,
                             plane.xaxis.z,  plane.yaxis.x,  plane.yaxis.y,  plane.yaxis.z};
    std::copy(frame, frame + 9, saved.construction_plane);
    // The active view's position in file.views. If the active view is not among the document's
    // views, file.active_view keeps its default.
    if (view.get() == s.active_view) file.active_view = static_cast<std::uint32_t>(file.views.size());
    file.views.push_back(std::move(saved));
  }
  CRhinoFileWriteOptions options;
  options.m_file_path = ON_wString::FromUtf8(path.c_str());
  for (CRhinoPlugIn* plug_in : s.plug_ins) {
    // A plug-in that declines to write gets no chunk.
    if (!plug_in->CallWriteDocument(options)) continue;
    ON_BufferArchive archive;
    // A plug-in that fails keeps what it wrote before failing, as it wrote it.
    plug_in->WriteDocument(*s.doc, archive, options);
    // The chunk is recorded whatever WriteDocument returned.
    file.chunks.push_back({plug_in->PlugInID(), archive.Buffer()});
  }
  // Nothing is written that the reader would refuse: the existing file stays.
  if (!CheckDocumentFile(file, error)) return *error = "cannot save " + path + ": " + *error, false;
  if (!WriteAtomically(path, EncodeDocumentFile(file), error)) return false;
  // The document's path changes only after a successful write.
  HostAccess::SetPath(*s.doc, options.m_file_path.Array());
  return true;
}

bool Host::OpenDocument(const std::string& path, std::string* error, bool merge) {
  auto& s = *registry_;
  // A merge reads chunks into the open document. A plain open replaces the document.
  if (merge && s.doc == nullptr) return *error = "no document to merge into", false;
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(path, &bytes, error)) return false;
  std::optional<DocumentFile> file = DecodeDocumentFile(bytes.data(), bytes.size(), error);
  if (!file) return *error = path + ": " + *error, false;
  ON_wString wide_path = ON_wString::FromUtf8(path.c_str());
  if (!merge) {
    // Every view is checked before the open document is closed.
    std::vector<ON_Viewport> viewports(file->views.size());
    std::vector<ON_Plane> planes(file->views.size());
    for (std::size_t i = 0; i < file->views.size(); ++i) {
      const DocumentView& view = file->views[i];
      ON_BufferArchive archive(view.viewport.data(), view.viewport.size());
      const double* f = view.construction_plane;
      // A viewport that fails to read counts as width 0. For example, 800x600 passes, while 0x600
      // or 9000x600 is reported as damaged.
      const int width = viewports[i].Read(archive) ? viewports[i].ScreenPortWidth() : 0;
      const int height = viewports[i].ScreenPortHeight();
      const char* damage = nullptr;
      if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        damage = "its viewport";
      else if (!planes[i].CreateFromFrame(ON_3dPoint(f[0], f[1], f[2]), ON_3dVector(f[3], f[4], f[5]),
                                          ON_3dVector(f[6], f[7], f[8])))
        damage = "its construction plane";
      // The first damaged view stops the open, leaving the open document untouched.
      if (damage != nullptr)
        return *error = path + ": view " + std::to_string(i) + " is damaged (" + damage + ")", false;
    }
    // Only after every view has passed is the open document closed and a new one made with the
    // file's units.
    CloseDocument();
    s.doc = std::make_unique<CRhinoDoc>(static_cast<ON::LengthUnitSystem>(file->unit_system));
    HostAccess::SetPath(*s.doc, wide_path.Array());
    auto& views = HostAccess::Views(*s.doc);
    // A file with no views gets four standard 400x300 views.
    if (file->views.empty()) {
      for (const wchar_t* name : {L"Top", L"Front", L"Right", L"Perspective"})
        views.push_back(std::make_unique<CRhinoView>(*s.doc, name, CRhinoView::standard_view, 400, 300));
    }
    for (std::size_t i = 0; i < file->views.size(); ++i) {
      const DocumentView& saved = file->views[i];
      const ON_wString name = ON_wString::FromUtf8(saved.name.c_str());
      views.push_back(std::make_unique<CRhinoView>(*s.doc, name.Array(),
                                                   saved.kind == 1 ? CRhinoView::page_view : CRhinoView::standard_view,
                                                   viewports[i].ScreenPortWidth(), viewports[i].ScreenPortHeight()));
      CRhinoView& view = *views.back();
      HostAccess::SetViewId(view, saved.id);
      view.ActiveViewport().SetVP(viewports[i]);
      ON_3dmConstructionPlane plane;
      plane.m_plane = planes[i];
      view.ActiveViewport().SetConstructionPlane(plane);
    }
    // Uses the saved active index when it is in range; otherwise the last view, or none when there
    // are no views.
    s.active_view = file->active_view < views.size() ? views[file->active_view].get()
                    : views.empty()                  ? nullptr
                                                     : views.back().get();
  }
  // When merging, the document and its views stay as they were; only chunks are read into it.
  const BOOL merging = merge ? TRUE : FALSE;
  // Watchers hear that the open began before any plug-in reads its chunk, and that it ended after
  // all of them have read.
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnBeginOpenDocument(*s.doc, wide_path.Array(), merging, FALSE); });
  CRhinoFileReadOptions options;
  options.m_file_path = wide_path;
  options.m_merge = merge;
  // Chunks go to their plug-ins in file order. ReadDocument's result is not checked, so the open
  // reports success once the file has decoded.
  for (const DocumentChunk& chunk : file->chunks) {
    auto plug_in = std::find_if(s.plug_ins.begin(), s.plug_ins.end(),
                                [&](CRhinoPlugIn* p) { return p->PlugInID() == chunk.plug_in_id; });
    if (plug_in == s.plug_ins.end()) continue;  // a plug-in not loaded: its chunk is skipped
    ON_BufferArchive archive(chunk.bytes.data(), chunk.bytes.size());
    (*plug_in)->ReadDocument(*s.doc, archive, options);
  }
  s.Broadcast([&](CRhinoEventWatcher& w) { w.OnEndOpenDocument(*s.doc, wide_path.Array(), merging, FALSE); });
  return true;
}

}  // namespace rhino_host
