// Process meters and the progress record shared with a calling process (docs/dravon-progress.md).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dravon/message_channel.h"

namespace {
struct Meters {
  int main_percent = 0, sub_percent = 0;
  int main_active = 0, sub_active = 0;
  int fd = -1;
  std::string path;
};

Meters& TheMeters() {
  static Meters meters;
  return meters;
}

// Fixed 32-byte record, rewritten in place with one pwrite so a reader never sees half of it.
void Publish() {
  Meters& m = TheMeters();
  if (m.fd < 0) return;
  char record[33];
  std::snprintf(record, sizeof record, "DVPG %3d %3d %d %d               ", m.main_percent, m.sub_percent,
                m.main_active, m.sub_active);
  record[31] = '\n';
  if (::pwrite(m.fd, record, 32, 0) != 32) {
    // A lost update is harmless; the next one tries again.
  }
}

int Clamp(int percent) { return percent < 0 ? 0 : (percent > 100 ? 100 : percent); }

bool SafeChannel(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

int Refuse(const std::string& what, const std::string& why, int rc) {
  const std::string text = "progress is not shared: " + what + " " + why;
  dv_ShowMessageString(2, 0, text.c_str());
  return rc;
}

// Opens the channel file without blocking (a FIFO), without following a link and without taking
// over a file anybody else can reach: it is created here, or it is a file this user left earlier.
// Answers the descriptor, or -1 with the reason.
int OpenChannel(const std::string& path, std::string& why) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    why = errno == ELOOP   ? "is a symbolic link"
          : errno == ENXIO ? "is not a regular file"
                           : std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0)
    why = std::string("cannot be examined: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    why = "is not a regular file";
  else if (st.st_uid != ::geteuid())
    why = "belongs to another user";
  else if (st.st_nlink != 1)
    why = "has other hard links";
  else if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 32) != 0)
    why = std::string("cannot be written: ") + std::strerror(errno);
  else
    return fd;
  ::close(fd);
  return -1;
}
}  // namespace

int dv_ActivateProcessMeterMain(int on) {
  TheMeters().main_active = on != 0;
  Publish();
  return dv_OK;
}

int dv_ActivateProcessMeterSub(int on) {
  TheMeters().sub_active = on != 0;
  Publish();
  return dv_OK;
}

int dv_SetProcessMeterMain(int percent) {
  TheMeters().main_percent = Clamp(percent);
  Publish();
  return dv_OK;
}

int dv_SetProcessMeterSub(int percent) {
  TheMeters().sub_percent = Clamp(percent);
  Publish();
  return dv_OK;
}

int dv_StartShareProgressInfoFromKernelSide(const char* channel_name) {
  // The name comes from the command line: it may name a record, never a path.
  if (channel_name == nullptr || !SafeChannel(channel_name))
    return Refuse("the channel name", "is not 1 to 64 characters of A-Z a-z 0-9 . _ - (nor \".\" or \"..\")",
                  dv_ErrArgument);
  dv_EndShareProgressInfoFromKernelSide();
  const char* tmp = std::getenv("TMPDIR");
  Meters& m = TheMeters();
  m.path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dravon-progress-" + channel_name;
  std::string why;
  m.fd = OpenChannel(m.path, why);
  if (m.fd < 0) return Refuse(m.path, why, dv_ErrIo);
  Publish();
  return dv_OK;
}

int dv_EndShareProgressInfoFromKernelSide() {
  Meters& m = TheMeters();
  if (m.fd >= 0) {
    m.main_active = m.sub_active = 0;
    Publish();
    ::close(m.fd);
    m.fd = -1;
  }
  return dv_OK;
}
