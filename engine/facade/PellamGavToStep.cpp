// The GAV-to-STEP calls of the facade: the kernel reads the GAV file and the
// writer turns the model into STEP.
#include <cstdio>
#include <string>

#include "converters/ViewConverters.h"
#include "converters/WriterPmiConverters.h"
#include "converters/WriterPropertyConverters.h"
#include "core/KernelList.h"
#include "core/Messages.h"
#include "core/Version.h"
#include "facade/Pellam.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterPaths.h"

namespace {

enum GavReadResult : long {
  kGavOpenFailed = 150,
  kGavReadFailed = 501,
  kModelMissing = 511,
  kOccurrenceTreesFailed = 512,
  kMirrorCopyFailed = 521,
};
constexpr long kPlaneResizeFailed = 100;
constexpr long kWriterCodeOffset = 1000;
constexpr long kTargetCadId = 198;
constexpr const char* kDummyExtension = ".dummy_ext";

void NameBodiesAfterTargetFiles() {
  KernelList<dv_Handle> bodies;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies.count, &bodies.items) != 0) return;
  for (int i = 0; i < bodies.count; ++i) {
    std::string name;
    if (dv_GetTargetFileName(bodies.items[i], &name) != 0) continue;
    const std::size_t period = name.rfind('.');
    if (period != std::string::npos && name.compare(period, std::string::npos, kDummyExtension) == 0)
      name.resize(period);
    dv_SetBodyName(bodies.items[i], name.c_str());
  }
}

// A top assembly placing each body of the model as it stands, for a model
// of bodies without assemblies: the kernel makes one only over assemblies.
void AssembleLooseBodies() {
  KernelList<dv_Handle> bodies;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies.count, &bodies.items) != 0 || bodies.count == 0) return;
  constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  dv_Handle top = nullptr;
  if (dv_CreateAssembly(1, 0, 0, "", &top) != 0 || dv_AttachAssemblyToModel(top) != 0) return;
  for (int i = 0; i < bodies.count; ++i) {
    std::string name;
    if (dv_GetBodyName(bodies.items[i], &name) != 0) name.clear();
    dv_Handle instance = nullptr;
    if (dv_CreateAssemblyInstance(0, bodies.items[i], name.c_str(), kIdentity, &instance) == 0)
      dv_AttachAssemblyInstance(top, instance);
  }
}

// One top assembly for the per-body files; gives the mode up when the model
// has none.
void PrepareTopAssembly(const std::string& step_path, ko_QnGavToStepOpt& options) {
  KernelList<dv_Handle> before;
  KernelList<dv_Handle> after;
  if (dv_CollectTopAssembly(&before.count, &before.items) != 0) before.Release();
  dv_CreateOneTopAssembly();
  if (dv_CollectTopAssembly(&after.count, &after.items) != 0) after.Release();
  if (after.count == 0) {
    AssembleLooseBodies();
    after.Release();
    if (dv_CollectTopAssembly(&after.count, &after.items) != 0) after.Release();
  }
  if (after.count == 1 && !(before.count == 1 && before.items[0] == after.items[0])) {
    const std::string stem = SplitOutputPath(step_path).stem;
    if (!stem.empty()) dv_SetAssemblyName(after.items[0], stem.c_str());
  }
  if (after.count > 0) return;
  if (options.ExternalReference == -2) {
    ShowMessage(kWarningMessage, 0,
                "output STEP file with specified name may be invalid, please use STEP file with part name.");
    return;
  }
  if (options.Protocol == kAP203 || options.ExternalReference >= 3) options.FileVersion = 1;
  options.ExternalReference = 0;
}

}  // namespace

pellam::Status Pellam::ReadGav(const std::string& gav_path, const std::string& step_path, ko_QnGavToStepOpt& options,
                               long* target_system) {
  GavInputPath = gav_path;
  if (dv_stflrd(gav_path.c_str()) != 0) {
    ReportError(dv_GetModel(), kInputFileCategory, 0, nullptr, "Error in dv_stflrd");
    return pellam::Error{pellam::ErrorKind::kInputNotReadable, kGavOpenFailed, gav_path, "dv_stflrd"};
  }
  dv_ShowMessageString(kStatusMessage, 0, "Reading GAV file...");
  // The writer asks for the edge uses' uv curves only when it writes them.
  if (dv_rednut2(options.WriteUVDataToStepFile ? 1 : 0) != 0) {
    ReportError(dv_GetModel(), kReadingCategory, 0, nullptr, "Error in reading input file");
    return pellam::Error{pellam::ErrorKind::kInvalidContent, kGavReadFailed, gav_path, "dv_rednut2"};
  }
  if (options.UseFileNameAsPartName) NameBodiesAfterTargetFiles();
  ko_CreateSkinGroups();
  if (options.ExternalReference != 0) PrepareTopAssembly(step_path, options);
  if (target_system != nullptr) dv_GetTargetSystem(target_system);
  if (dv_CheckAndModifyBadTabCylSurfAll() != 0) ShowMessage(kWarningMessage, 0, "dv_CheckAndModifyBadTabCylSurfAll");

  // The last of these failures is the result; each is shown as it happens.
  pellam::Status result;
  const auto kernel_failure = [&](long code, const char* call) {
    return pellam::Error{pellam::ErrorKind::kKernelFailure, code, gav_path, call};
  };
  dv_Handle model3 = nullptr;
  if (g3_GetModel(dv_GetModel(), &model3) != 0) {
    dv_ShowMessageString(kErrorMessage, 0, "g3_GetModel");
    result = kernel_failure(kModelMissing, "g3_GetModel");
  }
  // Always: the kernel hands out its one model whether or not it holds
  // occurrence trees, and faceted parts read from STEP come as a component
  // with its tree only. Converting a model without trees changes nothing.
  if (g3_CnvOccTreeToV2AssemblyAll(0) != 0) {
    dv_ShowMessageString(kErrorMessage, 0, "g3_CnvOccTreeToV2AssemblyAll");
    result = kernel_failure(kOccurrenceTreesFailed, "g3_CnvOccTreeToV2AssemblyAll");
  }
  if (!options.AllowMirrorInstance && dv_CopyMirrorInstance() != 0) {
    dv_ShowMessageString(kErrorMessage, 0, "dv_CopyMirrorInstance");
    result = kernel_failure(kMirrorCopyFailed, "dv_CopyMirrorInstance");
  }
  dv_ShowMessageString(kStatusMessage, 0, "Finished Reading GAV file");
  dv_SetModelDstCadId(dv_GetModel(), kTargetCadId);
  dv_SetModelProductVer(dv_GetModel(), pellam::kVersionMajor, pellam::kVersionMinor, pellam::kVersionRelease,
                        pellam::kVersionBuild);
  return result;
}

pellam::Status Pellam::WriteStep(const std::string& step_path, const ko_QnGavToStepOpt& options,
                                 const std::string& config_file) {
  PrepareConversion(options.DebugLevel, options.ShareProgressInfoName);
  pellam::Status plane_result;
  if ((options.AnalyticSurfaceMask & 1) == 0) {
    dv_Tolerance tolerances{};
    dv_GetTol(&tolerances);
    if (dv_ModifyPlaneSizeAll(&tolerances) != 0) {
      dv_ShowMessageString(kErrorMessage, 0, "dv_ModifyPlaneSizeAll");
      plane_result =
          pellam::Error{pellam::ErrorKind::kKernelFailure, kPlaneResizeFailed, step_path, "dv_ModifyPlaneSizeAll"};
    }
  }
  pellam::Status written;
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    writer.CurrentWriterState.Files.KeptFiles = {GavInputPath, config_file, options.XmlLogFileName,
                                                 options.TextLogFileName};
    writer.Converters =
        WriterConverterOverride != nullptr
            ? *WriterConverterOverride
            : WriterConverters{WriterPropertyConverters(), WriterPmiConverters(), WriterViewConverters()};
    written = writer.Write(step_path);
  }
  if (!written) {
    pellam::Error failure = written.error();
    failure.code += kWriterCodeOffset;
    // A file that could not be made, written or put in place was named with
    // its reason where it failed: the writer's number would tell the user nothing more.
    if (failure.kind != pellam::ErrorKind::kOutputNotWritable) {
      char text[260];
      std::snprintf(text, sizeof text, "Qorlin.WriteStep iRc=%ld", failure.code);
      ReportError(dv_GetModel(), kInternalCategory, 0, nullptr, text);
    }
    return failure;
  }
  return plane_result;
}
