// Process meters and the progress record shared with a calling process (docs/dravon-progress.md).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravon/messages.h"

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
  if (channel_name == nullptr || !SafeChannel(channel_name)) return dv_ErrArgument;
  dv_EndShareProgressInfoFromKernelSide();
  const char* tmp = std::getenv("TMPDIR");
  Meters& m = TheMeters();
  m.path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dravon-progress-" + channel_name;
  m.fd = ::open(m.path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m.fd < 0) return dv_ErrIo;
  if (::ftruncate(m.fd, 32) != 0) {
    ::close(m.fd);
    m.fd = -1;
    return dv_ErrIo;
  }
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
