/*
 * Provides what the file writers share: the hooks in force for a save, numbers for unnumbered
 * instances, the schema names a file declares, and two targets, a real file reached through a
 * temporary file and an in-memory string. writeFile creates the temporary file with signals held
 * off, writes and flushes through the caller's callback, closes, and then hands the temporary name
 * to `finish`. Only after a successful finish does it restore the replaced file's permission bits.
 * Its failure reason is kept in a file-level variable that lastWriteError reads and that each
 * writeFile call resets.
 */
#include "WriterSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "step_toolkit/RoseContext.h"
#include "win32/Files.h"

namespace rose_write {
// Hooks given to the save are taken whole. Otherwise each context hook that is set is copied in,
// and the progress interval is copied whether or not a progress hook is set.
RoseWriteHooks hooksFor(const RoseDesign& design) {
  if (const RoseWriteHooks* given = design.saveHooks()) return *given;
  const RoseContext& ctx = RoseContext::instance();
  RoseWriteHooks hooks;
  if (RoseWriteProgressHook progress = ctx.writeProgressHook()) hooks.progress = progress;
  hooks.progressInterval = ctx.writeProgressInterval();
  if (RoseSchemaNameFunction name = ctx.schemaNameFunction()) hooks.schemaName = name;
  if (RoseFileOffsetHook offset = ctx.fileOffsetHook()) hooks.fileOffset = offset;
  return hooks;
}

void assignNumbers(RoseDesign& design) {
  // Numbering continues past the largest number in use. With a largest of 40 and two unnumbered
  // live instances, they get 41 and 42 in the order instances() yields them. Deleted instances
  // stay at 0.
  uint32_t next = design.largestEntityId();
  for (RoseObject* o : design.instances())
    if (o->entityId() == 0 && !o->isDeleted()) o->entityId(++next);
}

std::vector<std::string> schemaNames(RoseDesign& design) {
  std::vector<std::string> schemas;
  if (!design.protocolSchemaName().empty()) {
    schemas.push_back(design.protocolSchemaName());
  } else if (const RoseWriteHooks hooks = hooksFor(design); hooks.schemaName) {
    const char* n = hooks.schemaName(&design, design.schema());
    schemas.push_back(n ? n : design.schema()->name());
  } else if (!design.header().schemas.empty()) {
    schemas = design.header().schemas;
  } else {
    schemas.push_back(rose_upper(design.schema()->name()));
  }
  return schemas;
}

namespace {
int LastWriteError = 0;
}  // namespace

int lastWriteError() { return LastWriteError; }

bool writeFile(const std::string& path, const std::string& target, const std::function<bool(RoseOutputStream&)>& write,
               const Finish& finish) {
  LastWriteError = 0;
  struct stat replaced {};
  // Only a regular file counts as replaced; its mode is read before the temporary file exists.
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  std::string temp;
  int fd = -1;
  {
    // Registered as soon as it exists, so that an interrupted run removes it:
    // the signals that would interrupt wait until then.
    sigset_t handled, saved;
    sigemptyset(&handled);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &handled, &saved);
    // Tries "<target>.tmp<pid>", then ".1" through ".999" after it. O_EXCL and O_NOFOLLOW refuse
    // an existing name or a link. Only EEXIST moves on to the next name; any other error ends the
    // loop with fd at -1.
    for (unsigned n = 0; n < 1000 && fd < 0; ++n) {
      temp = target + ".tmp" + std::to_string(::getpid()) + (n ? "." + std::to_string(n) : "");
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    // A file that cannot be registered is removed again, and the save fails as if it could not be
    // created.
    if (fd >= 0 && !win32::RegisterNativeTemporaryFile(temp.c_str())) {
      ::close(fd);
      ::unlink(temp.c_str());
      fd = -1;
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  // Removes the temporary file and takes it off the table.
  auto drop = [&temp] {
    ::unlink(temp.c_str());
    win32::ForgetNativeTemporaryFile(temp.c_str());
  };
  // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; on failure it is
  // closed here.
  FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!f) {
    LastWriteError = errno;
    if (fd >= 0) {
      ::close(fd);
      drop();
    }
    RoseContext::instance().error(ROSE_ERROR, "Cannot create %s", path.c_str());
    return false;
  }
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  if (replacing) ::fchmod(fd, replaced.st_mode & 07777);
  bool ok;
  int reason = 0;
  {
    // The stream is scoped so it is flushed and gone before fclose; its error is read first.
    RoseOutputStream out(f);
    ok = write(out) && out.flush();
    reason = out.error();
  }
  // A close failure counts only when the write had succeeded, so an earlier reason is never
  // overwritten.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  // Built before finish is called because finish receives it by reference and may replace it with
  // its own reason.
  std::string why = !ok && reason != 0 ? std::strerror(reason) : "";
  if (ok) ok = finish(temp, why);
  // After a successful finish the temporary name no longer exists, so it is only taken off the
  // table, not unlinked.
  if (ok) win32::ForgetNativeTemporaryFile(temp.c_str());  // renamed or removed by finish
  // A finish that makes the file anew (an archive) gets the mode too.
  if (ok && replacing) ::chmod(target.c_str(), replaced.st_mode & 07777);
  if (!ok) {
    if (reason != 0) LastWriteError = reason;  // else a finish that writes (an archive) may have said
    drop();
    RoseContext::instance().error(ROSE_ERROR, "Cannot write %s%s%s", path.c_str(), why.empty() ? "" : ": ",
                                  why.c_str());
  }
  return ok;
}

std::string writeString(const std::function<void(RoseOutputStream&)>& write) {
  char* data = nullptr;
  size_t size = 0;
  // The buffer and size that open_memstream fills are valid only after fclose, so they are copied
  // and freed after it.
  FILE* f = open_memstream(&data, &size);
  {
    RoseOutputStream out(f);
    write(out);
  }
  std::fclose(f);
  std::string s(data, size);
  std::free(data);
  return s;
}
}  // namespace rose_write
