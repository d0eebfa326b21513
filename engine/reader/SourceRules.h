#pragma once

// What the header of the file being read decided: its protocol, and the
// originating-system rules for seams and loops.
struct SourceRules {
  bool IgnoreFaceOuterBound = false;  // face_outer_bound marks are not trusted
  int SeamMode = 1;                   // 0 none, 1 only between two outer loops, 2 all
  int SchemaKind = 0;                 // see DetermineSchemaType
  // Set by the schema hook when a header names a protocol it does not know.
  bool UnsupportedSchemaMet = false;
};
