// A loaded module with thread-local storage of its own: the C library makes
// a thread's block of it with malloc on the thread's first access.
extern "C" long* ThreadLocalBlock() {
  thread_local long block[3];  // 24 bytes, as large as Mesa's LLVM's block
  return block;
}
