#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Export.h"
#include "core/GavToStepOptions.h"
#include "core/KernelCalls.h"
#include "core/StepToGavOptions.h"

struct WriterConverters;

// The translation library's facade: one object per run. Its constructor sets
// process-wide state that the reader and writer read.
class PELLAM_EXPORT Pellam {
 public:
  Pellam(const char* text_log_name, __tag_dv_process_type__ process_type, bool part28, long default_layer,
         bool convert_layer, bool convert_visibility, bool convert_line_type, bool convert_line_width,
         bool read_1byte_encoded_char, const char* schema_directory);
  virtual ~Pellam();
  Pellam(const Pellam&) = delete;
  Pellam& operator=(const Pellam&) = delete;

  void InitializeLog(const char* xml_log_name, const char* text_log_name, const std::string& native_file,
                     __tag_dv_process_type__ process_type);
  // The steps of a run. Each failure is reported (console, logs) where it
  // happens; the status carries its kind, what it names and its number:
  // CheckFileStatus 140 (input not readable) or 240 (output not writable);
  // ReadStep and WriteStep the reader's or writer's code plus 1000 (WriteStep
  // 100 when resizing the planes failed); WriteGav 250 or 601; ReadGav 150,
  // 501, 511, 512 or 521.
  pellam::Status CheckFileStatus(const std::string& input, const std::string& output,
                                 __tag_dv_process_type__ process_type);

  pellam::Status ReadStep(const std::string& step_path, const ko_QnStepToGavOpt& options);
  pellam::Status WriteGav(const std::string& gav_path, const ko_QnStepToGavOpt& options);
  pellam::Status ReadGav(const std::string& gav_path, const std::string& step_path, ko_QnGavToStepOpt& options,
                         long* target_system);
  // config_file: the configuration file the run read, which no file it writes takes the place of.
  pellam::Status WriteStep(const std::string& step_path, const ko_QnGavToStepOpt& options,
                           const std::string& config_file = std::string());

  // The file a run writes for the output name it is given: gav2STEP adds
  // ".stp" (".xml" for Part 28) to a name whose extension the format does not
  // take, STEP2gav the GAV extension to a name without one. The file check,
  // the logs and the programs name this file.
  static std::string OutputFileName(const std::string& output, __tag_dv_process_type__ process_type, bool part28);

  // Process-wide values; the reader, the writer and the text encodings read them.
  static long DefaultLayer();
  static bool IsConvertLayer();
  static bool IsConvertVisibility();
  static bool IsConvertLineType();
  static bool IsConvertLineWidth();
  static bool IsRead1byteEncodedChar();

 protected:
  // When set, the converters WriteStep hands the writer instead of the
  // converters layer's (not owned).
  const WriterConverters* WriterConverterOverride = nullptr;

 private:
  static void DefaultLayer(long layer);
  static void ConvertLayer(bool on);
  static void ConvertVisibility(bool on);
  static void ConvertLineType(bool on);
  static void ConvertLineWidth(bool on);
  static void Read1byteEncodedChar(bool on);

  // Debug level, toolkit reporting and progress sharing of a conversion call.
  void PrepareConversion(long debug_level, const char* progress_channel);
  // Once the read knows the part files it reached: a log named as one is put
  // beside it ("_log"), and the text log held so far goes to its file.
  void KeepLogsOffFilesRead(const std::vector<std::string>& files_read);

  bool ProgressShared = false;
  bool LogInitialized = false;
  __tag_dv_process_type__ ProcessType;
  std::FILE* TextLogFile = nullptr;
  std::string GavInputPath;   // what ReadGav read: no file the writer makes takes its place
  std::string CheckedOutput;  // the output the file check tested: the reader's copies go beside it
  std::string XmlLogName;     // where the XML log is written
  // STEP2gav's text log, held in TextLogFile (an unnamed file) until the read
  // has found its referenced part files: empty once it is in its file.
  std::string HeldTextLogName;
};
