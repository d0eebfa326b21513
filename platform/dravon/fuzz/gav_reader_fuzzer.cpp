// libFuzzer target: any byte string handed to the GAV decoder either fails cleanly or gives a
// model that encodes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gav_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dravon::Model& model = dravon::TheModel();
  model.Clear();
  dravon::gav::HeaderValues header;
  std::string error;
  if (dravon::gav::DecodeModel(data, size, model, header, error)) {
    struct Discard : dravon::gav::ByteSink {
      bool Write(const char*, std::size_t size) override { return (position += size), true; }
      bool Patch(std::uint64_t, const char*, std::size_t) override { return true; }
    } sink;
    dravon::gav::EncodeModel(model, header, sink);
  }
  model.Clear();
  return 0;
}
