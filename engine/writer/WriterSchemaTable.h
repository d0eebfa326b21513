#pragma once

#include <string>
#include <vector>

struct ProtocolChoice;

// What the protocol, the file version and the external-reference mode make of
// a design's header and application protocol.
struct SchemaChoice {
  std::vector<std::string> Description;  // FILE_DESCRIPTION texts
  const char* Application = "";          // application_context
  const char* ProtocolSchema = "";       // application_protocol_definition schema name
  long Year = 0;                         // application_protocol_definition year
  const char* DesignSchema = "";         // FILE_SCHEMA
};

SchemaChoice ChooseSchema(long protocol, long file_version, long external_reference);

// Whether the file being written names AP203's second edition in FILE_SCHEMA
// (that schema has no product_category_relationship).
bool WritingAp203SecondEditionSchema(const ProtocolChoice& choice);
