// The writer object and its driver over the bodies and top assemblies.
#include "writer/VOD2STEP.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

#include "core/MessageCatalogue.h"
#include "core/KernelList.h"
#include "core/Messages.h"
#include "core/StepFilePasses.h"
#include "core/ValidationPropertyException.h"
#include "writer/WriterConverterCalls.h"
#include "writer/WriterPaths.h"
#include "writer/WriterState.h"

namespace {

constexpr long kValidationFailed = 999;
constexpr long kSaveFailed = 40;

std::string CopyLimited(const char* text, std::size_t limit) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, limit));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void ReportElementFailure(const std::string& name) { ReportMessage(name.c_str(), 20005, nullptr); }

}  // namespace

VOD2STEP::VOD2STEP(const ko_QnGavToStepOpt* options, const char* directory, const char* extension,
                   WriterState* shared_state)
    : Options(options),
      Output{CopyLimited(directory, 260), CopyLimited(extension, 256), {}},
      CurrentWriterState(shared_state != nullptr ? *shared_state : OwnState) {
  WriterState& state = CurrentWriterState;
  if (options != nullptr) {
    state.Schema.Protocol = static_cast<int>(options->Protocol);
    state.Schema.FileVersion = static_cast<int>(options->FileVersion);
    state.Schema.ExternalReference = static_cast<int>(options->ExternalReference);
  }
  state.CommentOffset = -1;
}

VOD2STEP::~VOD2STEP() {
  // A write that did not get as far as putting its files in place leaves none.
  if (&CurrentWriterState == &OwnState) DiscardFilesSavedAside();
  if (CurrentDesign != nullptr) {
    RoseContext& toolkit = rose_context();
    if (toolkit.currentDesign() == CurrentDesign) toolkit.currentDesign(nullptr);
    toolkit.deleteDesign(CurrentDesign);
    CurrentDesign = nullptr;
  }
}

void VOD2STEP::ReportMissingConverters() const {
  const ko_QnGavToStepOpt& o = *Options;
  const bool pmi = o.XConvertNote || o.XConvertGDT || o.XConvertDimension || o.XConvertSurfFinish ||
                   o.XConvertSpotWeld || o.XConvertLineWeld || o.XConvertLocator || o.XConvertSymbol ||
                   (o.ConvertValidationProperty & 8) != 0;
  const bool properties = (o.ConvertValidationProperty & 7) != 0 || o.XConvertUserProperty;
  if (pmi && Converters.Pmi == nullptr) ShowMessage(kErrorMessage, 0, "No PMI converter: PMI is not written.");
  if (properties && Converters.Properties == nullptr)
    ShowMessage(kErrorMessage, 0, "No property converter: user attributes and validation properties are not written.");
  if (o.XConvertView && Converters.Views == nullptr)
    ShowMessage(kErrorMessage, 0, "No view converter: saved views are not written.");
}

pellam::Status VOD2STEP::Write(const std::string& output_path) {
  WriterState& state = CurrentWriterState;
  const ko_QnGavToStepOpt& options = *Options;

  // 1-4: name, extension and folder of the output.
  const bool part28 = options.ExportP28Xml;
  const StepOutputName name = NameStepOutput(output_path, part28);
  const std::string& stem = name.stem;
  Output.Extension = name.extension;
  state.Files.FileStems.clear();
  state.Files.FileStems.emplace("", 1);
  state.Files.FileStems.emplace(Lower(stem), 1);
  // An output without a folder is in the current one; messages name it as the user did.
  Output.Directory = name.directory;
  // Save files and copies left in the output's folder by runs killed outright.
  STEPUtil::RemoveStaleTemporaryFiles(Output.Directory);

  SetUpSchemas();
  dv_ShowMessageInStatusLog("Start of writing STEP file.");
  ReportMissingConverters();
  if (options.ConvertLayer == 0) ShowMessage(kStatusMessage, 0, "Layer setting is not exported to STEP file.");

  KernelList<dv_Handle> bodies;
  if (dv_GetModelAllBody(dv_GetModel(), &bodies.count, &bodies.items) != 0) bodies.Release();
  std::deque<int> weights;
  EstimateBodyWork(state.Progress, bodies.count, bodies.items, weights);
  ReportWriteProgress(state.Progress, false, 0);

  KernelList<dv_Handle> tops;
  if (dv_CollectTopAssembly(&tops.count, &tops.items) != 0) tops.Release();

  const bool external = options.ExternalReference != 0;
  if (external) {
    dv_AvoidProhibitedNameOnWindows2(5);
    if (options.ExternalReference == 2) dv_AvoidSameNameObject(3);
  } else if (const int code = CreateNewDesign(stem.c_str()); code != 0) {
    return pellam::Error{pellam::ErrorKind::kToolkitFailure, code, output_path, "CreateNewDesign"};
  } else if (!part28) {
    AllocateBodiesApart();
  }

  CollectOwnShapeBodies(tops.count, tops.items);
  ko_QnProductData shared;
  for (int i = 0; i < bodies.count; ++i) {
    dv_Handle body = bodies.items[i];
    try {
      int instances = 0;
      if (tops.count > 0 && weights[static_cast<std::size_t>(i)] == 0 &&
          dv_GetBodyInstances(body, &instances, nullptr) == 0 && instances > 0) {
        // Left for the assembly writer, or left out altogether.
        if (!options.ConvertEmptyPart) Structure.ProductDataMap[body] = ko_QnProductData();
        continue;
      }
      // An assembly's own shape is written with the assembly.
      if (Structure.OwnShapeBodies.count(body) != 0) continue;
      if (!external) {
        WriteBody(body, &shared, false);
      } else {
        state.Progress.WorkTotal = weights[static_cast<std::size_t>(i)];
        VOD2STEP nested(Options, Output.Directory.c_str(), Output.Extension.c_str(), &state);
        nested.Converters = Converters;
        // The first body file not saved ends the run (a full disk fails the
        // rest too); the earlier assembly file stays.
        if (const pellam::Status saved = nested.WriteExternalReferenceFile(body); !saved) {
          pellam::Error failure = saved.error();
          failure.code = kSaveFailed;
          return failure;
        }
        state.Progress.MainMeterOverride = (i + 1) * 65 / bodies.count + 33;
      }
    } catch (const ValidationPropertyException&) {
      return pellam::Error{pellam::ErrorKind::kValidationFailed, kValidationFailed, output_path, "WriteBody"};
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      // Any other failure of the toolkit, the kernel or a converter: the body is left out, named.
      std::string name;
      dv_GetBodyName(body, &name);
      ReportElementFailure(name.substr(0, 259));
    }
    // The text made so far goes to the scratch file now; the save copies it.
    // Outside the body's guard: a failure here is not the body's.
    if (!external && !part28 && CurrentDesign->writeAhead(Output.Directory)) ReleaseWrittenBody();
  }

  if (external) {
    if (const int code = CreateNewDesign(stem.c_str()); code != 0)
      return pellam::Error{pellam::ErrorKind::kToolkitFailure, code, output_path, "CreateNewDesign"};
  }
  for (int i = 0; i < tops.count; ++i) {
    try {
      WriteAssembly(tops.items[i], &shared);
    } catch (const ValidationPropertyException&) {
      return pellam::Error{pellam::ErrorKind::kValidationFailed, kValidationFailed, output_path, "WriteAssembly"};
    } catch (const std::bad_alloc&) {
      throw;  // out of memory fails the run, not one item
    } catch (const std::exception&) {
      // As for a body: the assembly is left out, named.
      std::string name;
      dv_GetAssemblyName(tops.items[i], &name);
      ReportElementFailure(name.substr(0, 259));
    }
  }

  WriteInstanceColours();
  Presentation.HideComponentsNeverShown();
  ReportLeftOutOfFirstEdition();
  if (Written.PmiGraphicsListedAgain > 0) {
    const std::string text = "Annotations list graphic elements or polygon sets " +
                             std::to_string(Written.PmiGraphicsListedAgain) +
                             " times again: each is drawn once, for the first annotation that lists it";
    ShowMessage(kWarningMessage, 0, text.c_str());
  }
  ReportWriteProgress(state.Progress, false,
                      static_cast<int>(state.Progress.WorkTotal > 0x7fffffff ? 0x7fffffff : state.Progress.WorkTotal));
  // A file that could not be saved or rewritten is a failed run. The body
  // files and the assembly file naming them are put in place together, once
  // all are saved.
  pellam::Status saved = SaveDesign(stem.c_str(), !external);
  if (saved && external) saved = PlaceFilesSavedAside();
  dv_ShowMessageInStatusLog("End of writing STEP file.");
  if (saved) return saved;
  pellam::Error failure = saved.error();
  failure.code = kSaveFailed;
  return failure;
}
