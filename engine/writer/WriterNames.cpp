/*
 * Turns local product names into plain ASCII names for per-body files, hands out names no other
 * element holds, and reads an element's name from its notes. UniqueProductName keeps its registry
 * in ActiveWriterState, so each name stays taken by the element that first got it.
 */
#include "writer/WriterNames.h"

#include "writer/WriterState.h"

namespace {

constexpr std::size_t kNameLimit = 255;
constexpr unsigned char kDelete = 0x7f;
constexpr std::size_t kNoteNameLimit = 512;

// Bytes 0x80 to 0xA0 and from 0xE0 up count as the first byte of a two-byte character.
bool IsLeadByte(unsigned char byte) { return (byte >= 0x80 && byte <= 0xA0) || byte >= 0xE0; }

}  // namespace

std::string AsciiProductName(const std::string& local_name) {
  std::string name;
  for (std::size_t i = 0; i < local_name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(local_name[i]);
    if (byte < 0x80 && byte != kDelete) {
      name += static_cast<char>(byte);
      continue;
    }
    // Each non-ASCII byte or DEL becomes three underscores, so the result can grow past the input;
    // the 255-byte cut comes only at the end.
    name += "___";
    // A lead byte (or DEL) takes the byte after it, when there is one.
    if ((IsLeadByte(byte) || byte == kDelete) && i + 1 < local_name.size()) ++i;
  }
  if (name.size() > kNameLimit) name.resize(kNameLimit);
  return name;
}

std::string UniqueProductName(const std::string& name, dv_Handle element) {
  auto& names = ActiveWriterState().UniqueNames;
  std::string candidate = name;
  // Tries the name itself, then the name plus "0", "1" and so on. A name already registered to
  // this same element is returned again, so repeated calls for one element give the same name.
  for (long number = 0;; ++number) {
    auto found = names.find(candidate);
    if (found == names.end()) {
      names.emplace(candidate, element);
      return candidate;
    }
    if (found->second == element) return candidate;
    candidate = name + std::to_string(number);
  }
}

std::string NameFromNotes(dv_Handle element, bool attach_key) {
  int count = 0;
  dv_Handle* notes = nullptr;
  std::string name;
  if (dv_GetElementNote(element, &count, &notes) != 0) return name;
  // The first note that yields a non-empty value gives the name; the loop stops as soon as one is
  // found.
  for (int i = 0; i < count && name.empty() && notes != nullptr; ++i) {
    int found = 0;
    std::string value;
    if (attach_key) {
      if (dv_GetNoteProperty(notes[i], "IGES_KEY", &found, &value) != 0 || found == 0 || value.empty()) {
        found = 0;
        value.clear();
        dv_GetNoteProperty(notes[i], "ID", &found, &value);
      }
    } else {
      dv_GetNoteProperty(notes[i], "IGES_KEY", &found, &value);
      if (found != 0) continue;
      value.clear();
      dv_GetNoteProperty(notes[i], "ID", &found, &value);
    }
    if (found != 0 && !value.empty()) name = value.substr(0, kNoteNameLimit);
  }
  dv_free(&notes);
  return name;
}
