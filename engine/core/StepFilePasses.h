#pragma once

#include <cstdio>
#include <string>

#include "core/Error.h"

// Line-by-line rewrites of STEP files outside the toolkit. Both stream the
// file in bounded pieces, so their memory does not grow with the file.

// Copies a STEP file for the toolkit to read: raw local multibyte text
// becomes "\X2\" groups, a compressed (ZIP) input is unpacked first, and the
// copy is closed with ";", "ENDSEC;" and "END-ISO-10303-21;" so that a file
// cut short still reads. Paths in UTF-8, as every path of the library.
// 0 done; 1 a path is null; 10 input not readable; 20 output not writable;
// 30 unpacking a compressed input failed; 40 the unpacked file cannot be
// opened; 50 the unpacked file is empty; 60 the first line holds no
// "ISO-10303-21"; 70 the input is empty; 100 a line is no valid multibyte text
// of the current locale (message 20004 with the line number).
int PreProcessStepFile(const char* input_path, const char* output_path);
// The same into a stream the caller opened (and closes); output_path names
// its file, whose folder bounds an unpacked archive. *cut_short (when given)
// tells whether the text ended before its "END-ISO-10303-21;" line.
int PreProcessStepFile(const char* input_path, std::FILE* output, const char* output_path, bool* cut_short = nullptr);

// What a pre-pass copy holds.
struct PrePassText {
  bool cut_short = false;  // the text ended before its "END-ISO-10303-21;" line
  long lines = 0;          // of the text read; lines after them were added to close it
};
// The same pass as a value: the copy's text, or the error with the code above,
// naming the input (not readable; no STEP text, a damaged or too large archive,
// invalid multibyte text) or the copy (not writable). With as_it_stands the
// text (of an archive: unpacked) is copied byte for byte, neither converted,
// checked nor closed, for the toolkit to read as it reads a file of text.
// When the copy is not writable, errno holds the system's reason on return.
pellam::Result<PrePassText> PrePass(const char* input_path, std::FILE* output, const char* output_path,
                                    bool as_it_stands = false);

// Rewrites a file the toolkit has just saved: the toolkit's comment block
// becomes ours, the preprocessor version reads the translator version (with
// modify_header), and encoded strings the toolkit broke over several lines are
// joined (Part 21 text only). The text is first copied to copy_path and
// read from there; the written file is replaced only once the copy is open, so
// on any failure the text survives in one of the two files. The copy is made
// under a new name only (an existing file or link there fails the call) and
// is removed if the process is interrupted before it is removed or kept.
// 0 done; 1 a path is null; 2 the copy cannot be made; 10 the copy cannot be
// opened; 20 the written file cannot be written again (the copy is kept).
// A failure's system reason (errno; 0 when none is known) goes to *reason.
int PostProcessStepFile(const char* written_path, const char* copy_path, bool modify_header, bool part28,
                        bool remove_copy, int* reason = nullptr);
// The error a post-pass code stands for: the copy not made, or the written
// file not made again, named.
pellam::Error PostPassError(int code, const std::string& written_path, const std::string& copy_path);

namespace STEPUtil {

// Inflates one zlib stream (RFC 1950) from one file into another, in 4096-byte blocks.
// 0 done; 1 a path is null; 10 input not readable; 20 zlib initialisation
// failed; 30 corrupt or truncated stream; 40 the output cannot be created or
// a full block not written; 50 the last block not written; +100 when ending
// the stream fails.
int InflateFile(const char* input_path, const char* output_path);

// Unpacks the first file entry of a ZIP archive into output_path.
// 0 done; 1 a path is null; 10 not a readable ZIP archive or no file entry in
// it; 30 the entry is damaged; 40 the output cannot be created or written.
int UnzipFirstEntry(const char* archive_path, const char* output_path);

// Names of the temporary copies and files, from the process id (and a
// running number for externally referenced files).
std::string PrePassCopyName(int process_id);                         // "stp2gav%d.stp"
std::string PrePassReferenceCopyName(int process_id, int sequence);  // "stp2gav%d_%d.stp"
std::string PreScanCopyName(int process_id);                         // "stp2gav_info_%d.stp"
std::string PreScanReferenceCopyName(int process_id, int sequence);  // "stp2gav_info_%d_%d.stp"
std::string PostPassCopyName(int process_id);                        // "gav2stp%d.stp"

// Removes from folder ("" the working folder) the temporary copies and save
// files that runs killed outright (SIGKILL, a crash) left there: files of
// this user named as above, or as the writer's save files
// ("gav2stp%d_part[%d]" with the output's extension), whose process is gone
// and that no live process holds a lock on. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

}  // namespace STEPUtil
