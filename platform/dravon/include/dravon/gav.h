// GAV file writing and reading (format: docs/gav-format.md).
#pragma once

#include "dravon/basic_types.h"

// Extensions are kept from the period on, at most 255 bytes (".gav" by default).
int dv_SetFileExtension(const char* extension);
int dv_SetFileExtensionForBody(const char* extension);
int dv_GetFileExtension(std::string* extension);
int dv_GetFileExtensionForBody(std::string* extension);

// Prepares writing: records the header values and opens a temporary file beside path.
int dv_stflwt(const char* path, int originating_id, int execution_type, long product_id, int major, int minor,
              int release);
// Asks for an older format version; dv_wrtall fails when it cannot write that version.
int dv_SetOldFileSwitch(int version);
int dv_SetOldFileSwitchWithRev(int version, int revision);
// Writes the model into the temporary file and renames it to the path: the path holds either the
// complete new file or what it held before.
int dv_wrtall();
int dv_CloseNeutralFiles();  // closes; removes the temporary file of an unfinished write

// Opens a GAV file for reading; dv_rednut reads it into the (cleared) model. On failure the model
// is left empty and the message names the byte offset and what was wrong.
int dv_stflrd(const char* path);
int dv_rednut();
// As dv_rednut; with uv_curves 0 the edge uses' uv curves are checked like the rest of the file
// but not kept, for a model whose uv curves nobody asks for.
int dv_rednut2(int uv_curves);
// The last GAV error message (empty after a success).
int dv_GetLastFileError(std::string* message);

// Format version written by this kernel.
constexpr int dv_GavFormatVersion = 1;
constexpr int dv_GavFormatRevision = 2;  // 1: the second layer's chunk; 2: instance colours
