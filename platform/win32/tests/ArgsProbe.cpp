// A child for the process tests: "ArgsProbe <record file> <action> args..."
// writes its working folder and every argument after the action to the
// record file, each ended by a zero byte, then acts: a number is the exit
// code, "sleep:<ms>" sleeps and exits 0, "wait:<fifo>" exits 0 once a byte
// comes through the named pipe, "kill" ends itself by SIGKILL.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  std::FILE* record = std::fopen(argv[1], "wb");
  if (record == nullptr) return 101;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 102;
  std::fwrite(cwd, 1, std::strlen(cwd) + 1, record);
  for (int i = 3; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, record);
  std::fclose(record);
  const std::string action = argv[2];
  if (action.rfind("sleep:", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(action.c_str() + 6)));
    return 0;
  }
  if (action.rfind("wait:", 0) == 0) {
    // A test that stops before it writes would leave the child blocked: SIGALRM ends it.
    alarm(120);
    const int fifo = open(action.c_str() + 5, O_RDONLY);
    char byte = 0;
    const bool received = fifo >= 0 && read(fifo, &byte, 1) == 1;
    if (fifo >= 0) close(fifo);
    return received ? 0 : 103;
  }
  if (action == "kill") std::raise(SIGKILL);
  return std::atoi(action.c_str());
}
