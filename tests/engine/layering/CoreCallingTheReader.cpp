// A core file that calls the reader without including it: the declaration is
// its own, so no include check sees it, and the programs, which link every
// layer, link it. Linked alone, the layer leaves the reader's symbol undefined.
const char* OccurrenceKindName(const char* item_name);

int CoreCallingTheReader() { return OccurrenceKindName("NOTE") != nullptr ? 1 : 0; }
