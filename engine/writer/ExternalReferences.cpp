// The external-reference mode's references: in the assembly file a document
// reference from the body's product to the body's own file.
#include <string>

#include "core/Messages.h"
#include "win32/Files.h"
#include "writer/ExternalFileNames.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterState.h"

// Only when external is set and the body has a recorded file name does this write anything. It
// then builds a document file named by that file and gives it an external identification. Property
// definitions link it to the body's shape and to a document format representation, and a document
// reference with a mandatory role ties it to the product definition.
void VOD2STEP::WriteExternalDocument(dv_Handle body, stp_product_definition* definition, stp_representation* shape,
                                     bool external) {
  if (!external) return;
  const auto file = CurrentWriterState.Files.ExternalFiles.find(body);
  // A body with no entry in the external files map gets no document reference at all.
  if (file == CurrentWriterState.Files.ExternalFiles.end()) return;
  // file_name points into the map's stored string, so it stays valid only while that entry is not
  // erased or changed; every use below comes before the function returns.
  const char* file_name = file->second.c_str();

  auto* role = stp_identification_role::create();
  role->name("external document id and location");
  auto* source = stp_external_source::create();
  stp_source_item source_id;
  source_id._identifier("");
  source->source_id(source_id);
  auto* type = stp_document_type::create();
  type->product_data_type("geometry");
  auto* document = stp_document_file::create();
  document->id(file_name);
  document->name("");
  document->description("");
  document->kind(type);
  document->characterized_object_name("");
  auto* representation_type = stp_document_representation_type::create();
  representation_type->name("digital");
  representation_type->represented_document(document);

  // The file name serves twice: as the document's id and as the assigned id here, whose one
  // identified item is the document file.
  auto* identification = stp_applied_external_identification_assignment::create();
  identification->assigned_id(file_name);
  identification->role(role);
  identification->source(source);
  identification->items(SetOfstp_external_identification_item::create(nullptr, RoseAggKind::Set));
  stp_external_identification_item identified;
  identified._document_file(document);
  identification->items()->add(identified);

  stp_characterized_definition of_document;
  of_document._characterized_object(rose_cast<stp_characterized_object>(document));
  // Each call makes a property definition of the document and links it to `used` through a
  // property definition representation. It is called once for the shape ("external definition")
  // and once for the format ("document property").
  auto link_property = [&](const char* property_name, stp_representation* used) {
    auto* property = stp_property_definition::create();
    property->name(property_name);
    property->description("");
    property->definition(of_document);
    auto* link = stp_property_definition_representation::create();
    stp_represented_definition represented;
    represented._property_definition(property);
    link->definition(represented);
    link->used_representation(used);
  };
  link_property("external definition", shape);

  auto* context = stp_representation_context::create();
  context->context_identifier("");
  context->context_type("document parameters");
  auto* format = stp_representation::create();
  format->name("document format");
  format->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  auto* format_item = stp_representation_item::create();
  const int protocol = CurrentWriterState.Schema.Protocol;
  // Protocol 1 or 2 gives "STEP AP203 ed2" and 4 gives "STEP AP242"; any other value, say 3 or 0,
  // falls through to "STEP AP214".
  format_item->name(protocol == 1 || protocol == 2 ? "STEP AP203 ed2" : protocol == 4 ? "STEP AP242" : "STEP AP214");
  format->items()->add(format_item);
  format->context_of_items(context);
  link_property("document property", format);

  // The reference carries the body's product definition as its only item, and the role association
  // below marks that reference as mandatory.
  auto* reference = stp_applied_document_reference::create();
  reference->assigned_document(document);
  reference->source("");
  reference->items(SetOfstp_document_reference_item::create(nullptr, RoseAggKind::Set));
  stp_document_reference_item referenced;
  referenced._product_definition(definition);
  reference->items()->add(referenced);
  auto* mandatory = stp_object_role::create();
  mandatory->name("mandatory");
  auto* association = stp_role_association::create();
  association->role(mandatory);
  stp_role_select with_role;
  with_role._document_reference(reference);
  association->item_with_role(with_role);
}
