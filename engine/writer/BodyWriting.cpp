// A body written: its product, shape, volumes, polygons and document
// reference into the design; in the external-reference mode, into a file of
// its own.
#include <unistd.h>

#include <string>

#include "core/Messages.h"
#include "win32/Files.h"
#include "writer/ExternalFileNames.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

namespace {

// The file as the user named its folder: an output without one is in the current folder.
std::string FilePath(std::string directory, const std::string& stem, const std::string& extension) {
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  return directory + stem + "." + extension;
}

// A per-body file never takes the place of the run's input or logs, nor of
// anything the main output could not replace: a folder, a FIFO, a device, a
// file this user may not write.
bool MayTake(const std::string& path, const std::vector<std::string>& kept) {
  for (const std::string& file : kept)
    if (!file.empty() && win32::IsSameFile(path.c_str(), file.c_str())) return false;
  const std::string native = win32::ToNativePath(path.c_str());
  return win32::MayReplaceNative(native.c_str()) &&
         (::access(native.c_str(), F_OK) != 0 || ::access(native.c_str(), W_OK) == 0);
}

}  // namespace

pellam::Status VOD2STEP::WriteExternalReferenceFile(dv_Handle body) {
  if (body == nullptr) return pellam::Status();
  WriterState& state = CurrentWriterState;
  if (state.Files.ExternalFiles.count(body) != 0) return pellam::Status();
  dv_ShowMessageInStatusLog("Start of writing STEP external reference file.");

  std::string name;
  if (GetBodyName(body, name) != 0) name.clear();
  if (const int code = CreateNewDesign(name.c_str()); code != 0)
    return pellam::Error{pellam::ErrorKind::kToolkitFailure, code, name, "CreateNewDesign"};
  ReportWriteProgress(state.Progress, false, 0);
  ko_QnProductData record;
  WriteBody(body, &record, false);

  const std::string base = ExternalFileStem(name, Options->UseAsciiFileName);
  std::string stem = UniqueFileStem(base, state.Files.FileStems);
  std::string path = FilePath(Output.Directory, stem, Output.Extension);
  while (!MayTake(path, state.Files.KeptFiles)) {
    stem = UniqueFileStem(base, state.Files.FileStems);
    path = FilePath(Output.Directory, stem, Output.Extension);
  }
  ReportWriteProgress(state.Progress, false,
                      static_cast<int>(state.Progress.WorkTotal > 0x7fffffff ? 0x7fffffff : state.Progress.WorkTotal));
  // A body whose file was not saved fails the run: an assembly file without
  // it would name no body. The file waits under its temporary name until the
  // whole run has succeeded.
  const pellam::Status saved = SaveDesign(stem.c_str(), false);
  if (saved.ok()) state.Files.ExternalFiles.emplace(body, stem + "." + Output.Extension);
  dv_ShowMessageInStatusLog("End of writing STEP external reference file.");
  return saved;
}

stp_product* VOD2STEP::WriteBody(dv_Handle body, ko_QnProductData* out, bool external) {
  if (body == nullptr) return nullptr;
  if (auto found = Structure.ProductDataMap.find(body); found != Structure.ProductDataMap.end()) {
    if (out != nullptr) *out = found->second;
    return found->second.Product;
  }
  std::string name;
  if (GetBodyName(body, name) != 0) name.clear();

  stp_product* product = nullptr;
  stp_product_definition* definition = CurrentWriterState.Schema.Protocol == kAP203
                                           ? CreateProductWithApprovals(body, kBodyKind, name, &product)
                                           : CreateProduct(body, kBodyKind, name, &product);
  stp_shape_definition_representation* link = nullptr;
  stp_product_definition_shape* shape = CreateProductShape(definition, name, &link);

  stp_representation* representation = ConvertBodyVolumes(body, name.c_str(), shape, external);
  link->used_representation(representation);
  if (!external && representation != nullptr)
    ConvertPolygonRepresentations(body, (name + " Shape").c_str(), definition, representation->context_of_items());

  int code = 0;
  if (definition == nullptr) code += 10;
  if (product == nullptr) code += 20;
  if (representation == nullptr) code += 40;
  auto entry = Structure.ProductDataMap.find(body);
  if (entry == Structure.ProductDataMap.end()) code += 80;
  if (code != 0) {
    ReportWriteFailure(nullptr, body, "a body", name.c_str(), code);
    return product;
  }
  entry->second.Product = product;
  entry->second.ProductDefinition = definition;
  if (out != nullptr) *out = entry->second;
  WriteExternalDocument(body, definition, representation, external);
  return product;
}
