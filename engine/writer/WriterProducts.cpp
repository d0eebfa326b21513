// Products, their formations and definitions, and the entities all products
// of a design share.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextEncoding.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"
#include "writer/WriterConverterCalls.h"
#include "writer/WriterDates.h"
#include "writer/WriterNames.h"
#include "writer/WriterSchemaTable.h"
#include "writer/WriterState.h"

namespace {

// Coincidence tolerance for the geometric context when the element is not a body or the kernel
// gives it none.
constexpr double kDefaultTolerance = 0.01;

// Calls one of the kernel's text getters; a failed call gives empty text, and the text is cut to
// 259 bytes.
std::string Fetch(int (*get)(dv_Handle, std::string*), dv_Handle element) {
  std::string text;
  if (get(element, &text) != 0) text.clear();
  if (text.size() > 259) text.resize(259);
  return text;
}

// The element's description, empty when the kernel fails or gives none; the kernel's buffer is
// freed whenever one was returned.
std::string FetchDescription(dv_Handle element) {
  char* text = nullptr;
  std::string description;
  if (dv_GetDescription(element, &text) == 0 && text != nullptr) description = text;
  if (text != nullptr) dv_free(&text);
  return description;
}

// The texts a product takes from the element's system properties.
struct SystemTexts {
  std::string number, description, version, comment, source, definition;
};

// The part number, part name and description are read only with XConvertSystemProperty. A
// non-empty part name replaces the caller's name in place. Without a part number, the product id
// falls back to that name, whether or not it was replaced.
SystemTexts ReadSystemTexts(const ko_QnGavToStepOpt& options, dv_Handle element, std::string& name) {
  SystemTexts texts;
  if (options.XConvertSystemProperty) {
    texts.number = Fetch(dv_GetPartNumberProperty, element);
    const std::string part_name = Fetch(dv_GetPartNameProperty, element);
    if (!part_name.empty()) name = part_name;
    texts.description = FetchDescription(element);
  }
  if (texts.number.empty()) texts.number = name;
  return texts;
}

// When system properties are off these stay empty: the formation gets an empty id and description,
// a make-or-buy of made, and the definition the id "design".
void ReadFormationTexts(const ko_QnGavToStepOpt& options, dv_Handle element, SystemTexts& texts) {
  if (!options.XConvertSystemProperty) return;
  texts.version = Fetch(dv_GetPartVersionProperty, element);
  texts.comment = Fetch(dv_GetPartComment, element);
  texts.source = Fetch(dv_GetPartSource, element);
  texts.definition = Fetch(dv_GetPartDefinition, element);
}

// Anything other than the two exact keywords, empty text included, counts as made.
stp_source MakeOrBuy(const std::string& source) {
  if (source == "NOT_KNOWN") return stp_source::not_known;
  if (source == "BOUGHT") return stp_source::bought;
  return stp_source::made;
}

// The name lists of a person: three words are first, middle and last name;
// two are first and last; one is the first name.
std::vector<std::string> SplitWords(const char* text) {
  // Splits on whitespace and keeps at most the first three words, each cut to 255 bytes; a null
  // text reads as empty. Example: "A B C D" gives A, B and C.
  std::vector<std::string> words;
  std::istringstream stream(text != nullptr ? text : "");
  std::string word;
  while (words.size() < 3 && stream >> word) words.push_back(word.substr(0, 255));
  return words;
}

}  // namespace

// Made once per writer and returned to every product. A set holding it is made alongside, because
// products take their frame of reference as a set.
stp_product_context* VOD2STEP::GetDesignContext() {
  if (SharedEntities.ProductContext == nullptr) {
    SharedEntities.ProductContext = stp_product_context::create();
    SharedEntities.ProductContext->name("");
    SharedEntities.ProductContext->frame_of_reference(SharedEntities.ApplicationContext);
    SharedEntities.ProductContext->discipline_type("mechanical");
    SharedEntities.ProductContextSet = SetOfstp_product_context::create(nullptr, RoseAggKind::Set);
    SharedEntities.ProductContextSet->add(SharedEntities.ProductContext);
  }
  return SharedEntities.ProductContext;
}

stp_product_definition_context* VOD2STEP::GetPartDefinitionContext() {
  if (SharedEntities.PartDefinitionContext == nullptr) {
    SharedEntities.PartDefinitionContext = stp_product_definition_context::create();
    // Under AP203 the definition context is left unnamed; other protocols name it "part
    // definition".
    SharedEntities.PartDefinitionContext->name(CurrentWriterState.Schema.Protocol == kAP203 ? "" : "part definition");
    SharedEntities.PartDefinitionContext->frame_of_reference(SharedEntities.ApplicationContext);
    SharedEntities.PartDefinitionContext->life_cycle_stage("design");
  }
  return SharedEntities.PartDefinitionContext;
}

// Only "part" has a shared category; any other name, or null, gives null.
stp_product_category* VOD2STEP::GetProductCategory(const char* name) {
  if (name == nullptr || std::strcmp(name, "part") != 0) return nullptr;
  if (SharedEntities.PartCategory == nullptr) {
    SharedEntities.PartCategory = stp_product_category::create();
    SharedEntities.PartCategory->name("part");
    SharedEntities.PartCategory->description("");
  }
  return SharedEntities.PartCategory;
}

// Built once from the toolkit's time stamp and shared by all approvals. Example:
// "...T10:20:30-05:30" gives an offset of 5 h 30 min behind. A stamp without an offset reads as
// 0:00 ahead.
stp_date_and_time* VOD2STEP::GetDateAndTime() {
  if (SharedEntities.DateAndTime != nullptr) return SharedEntities.DateAndTime;
  const TimeStampParts parts = ParseTimeStamp(RoseContext::timeStamp());
  stp_calendar_date* date = stp_calendar_date::create();
  date->year_component(parts.year);
  date->month_component(parts.month);
  date->day_component(parts.day);
  stp_coordinated_universal_time_offset* zone = stp_coordinated_universal_time_offset::create();
  zone->hour_offset(parts.zone_hours);
  zone->minute_offset(parts.zone_minutes);
  zone->sense(parts.zone_behind ? stp_ahead_or_behind::behind : stp_ahead_or_behind::ahead);
  stp_local_time* time = stp_local_time::create();
  time->hour_component(parts.hour);
  time->minute_component(parts.minute);
  time->second_component(static_cast<double>(parts.second));
  time->zone(zone);
  SharedEntities.DateAndTime = stp_date_and_time::create();
  SharedEntities.DateAndTime->date_component(date);
  SharedEntities.DateAndTime->time_component(time);
  return SharedEntities.DateAndTime;
}

namespace {

// Common first steps of both builders: product, its context and categories.
stp_product* NewProduct(VOD2STEP& writer, int kind, const std::string& name, const SystemTexts& texts) {
  // The product's id is the part number, or the name when there is none. A body is categorised
  // "detail" and anything else "assembly".
  stp_product* product = stp_product::create();
  product->id(texts.number.c_str());
  product->name(name.c_str());
  product->description(texts.description.c_str());
  // Called for its side effect: on first use it makes the shared context set that the product's
  // frame of reference needs.
  writer.GetDesignContext();
  product->frame_of_reference(writer.SharedEntities.ProductContextSet);

  stp_product_related_product_category* category = stp_product_related_product_category::create();
  category->name(kind == kBodyKind ? "detail" : "assembly");
  category->description("");
  SetOfstp_product* products = SetOfstp_product::create(nullptr, RoseAggKind::Set);
  products->add(product);
  category->products(products);
  // The AP203 second edition schema stops here, without linking the subcategory to the shared
  // "part" category.
  if (WritingAp203SecondEditionSchema(writer.CurrentWriterState.Schema)) return product;
  stp_product_category_relationship* relationship = stp_product_category_relationship::create();
  relationship->name("");
  relationship->description("");
  relationship->category(writer.GetProductCategory("part"));
  relationship->sub_category(category);
  return product;
}

stp_product_definition_formation_with_specified_source* NewFormation(stp_product* product, const SystemTexts& texts) {
  auto* formation = stp_product_definition_formation_with_specified_source::create();
  formation->id(texts.version.c_str());
  formation->description(texts.comment.c_str());
  formation->of_product(product);
  formation->make_or_buy(MakeOrBuy(texts.source));
  return formation;
}

stp_product_definition* NewDefinition(VOD2STEP& writer, stp_product_definition_formation* formation,
                                      const SystemTexts& texts) {
  stp_product_definition* definition = stp_product_definition::create();
  // Without a part definition text, the id is "design".
  definition->id(texts.definition.empty() ? "design" : texts.definition.c_str());
  definition->description("");
  definition->formation(formation);
  definition->frame_of_reference(writer.GetPartDefinitionContext());
  return definition;
}

}  // namespace

// Builds the product, formation and definition for a body or an assembly, then lets the property
// converters add validation properties and user attributes, all only under AP242. The 2 bit of
// ConvertValidationProperty asks for the assembly validation property, and the 4 bit for the
// attribute count of bodies. Writing user attributes needs XConvertUserProperty.
stp_product_definition* VOD2STEP::CreateProduct(dv_Handle element, int kind, std::string& name,
                                                stp_product** product_out) {
  SystemTexts texts = ReadSystemTexts(*Options, element, name);
  stp_product* product = NewProduct(*this, kind, name, texts);
  if (product_out != nullptr) *product_out = product;
  ReadFormationTexts(*Options, element, texts);
  auto* formation = NewFormation(product, texts);
  stp_product_definition* definition = NewDefinition(*this, formation, texts);

  double tolerance = kDefaultTolerance;
  // Only bodies read their own coincidence tolerance; assemblies, and bodies whose read fails, use
  // 0.01.
  if (kind == kBodyKind && dv_GetBodyTolCoinc(element, &tolerance) != 0) tolerance = kDefaultTolerance;
  stp_representation_context* context = GetGeometricContext(element, tolerance);
  if (Converters.Properties != nullptr && definition != nullptr) {
    const bool ap242 = CurrentWriterState.Schema.Protocol == kAP242;
    const bool ap214_items = Options->AP214RepresentationItemFormat;
    const bool avoid_error = Options->AvoidErrorForFailedValidationProperty;
    if (kind == kAssemblyKind && ap242 && (Options->ConvertValidationProperty & 2) != 0)
      Converters.Properties->ConvertAssemblyValidationProperty(context, ap214_items, avoid_error, element, definition);
    const bool write_attributes = Options->XConvertUserProperty && ap242;
    const bool count_attributes = kind == kBodyKind && ap242 && (Options->ConvertValidationProperty & 4) != 0;
    if (write_attributes || count_attributes)
      Converters.Properties->ConvertUserAttributes(context, ap214_items, avoid_error, element, definition,
                                                   write_attributes, count_attributes);
  }
  return definition;
}

// Like CreateProduct, but also builds the person, organization, security classification and
// approval entities, each once per writer, together with the shared date and time. It then hands
// them to the shared set along with this product's formation and definition. No property
// converters are called here.
stp_product_definition* VOD2STEP::CreateProductWithApprovals(dv_Handle element, int kind, std::string& name,
                                                             stp_product** product_out) {
  SystemTexts texts = ReadSystemTexts(*Options, element, name);
  stp_product* product = NewProduct(*this, kind, name, texts);
  if (product_out != nullptr) *product_out = product;

  SharedProductEntities& shared = SharedEntities;
  // The approval below refers to the shared date and time, so it must exist before the approval is
  // first built.
  GetDateAndTime();
  // The person and organization come from the options at the first product; later products reuse
  // them unchanged.
  if (shared.Person == nullptr) {
    const std::vector<std::string> words = SplitWords(Options->User);
    shared.Person = stp_person::create();
    shared.Person->id("");
    // An empty user still gives both names, empty: a person needs one.
    shared.Person->first_name(words.empty() ? "" : words[0].c_str());
    // Example: "A" gives first name A and an empty last name; "A B" gives first A and last B; "A B
    // C" gives first A, middle name B and last C.
    if (words.size() <= 1) shared.Person->last_name("");
    if (words.size() == 2) shared.Person->last_name(words[1].c_str());
    if (words.size() == 3) {
      ListOfString* middle = ListOfString::create();
      middle->add(words[1].c_str());
      shared.Person->middle_names(middle);
      shared.Person->last_name(words[2].c_str());
    }
    shared.Organization = stp_organization::create();
    shared.Organization->name(Options->Organization);
    shared.Organization->description(Options->Organization);
    shared.PersonAndOrganization = stp_person_and_organization::create();
    shared.PersonAndOrganization->the_person(shared.Person);
    shared.PersonAndOrganization->the_organization(shared.Organization);
  }

  ReadFormationTexts(*Options, element, texts);
  auto* formation = NewFormation(product, texts);
  // The security classification is made once with level "unclassified" and shared by every
  // product.
  if (shared.SecurityClassification == nullptr) {
    shared.SecurityLevel = stp_security_classification_level::create();
    shared.SecurityLevel->name("unclassified");
    shared.SecurityClassification = stp_security_classification::create();
    shared.SecurityClassification->name("");
    shared.SecurityClassification->purpose("");
    shared.SecurityClassification->security_level(shared.SecurityLevel);
  }
  // The approval chain is made once: status "approved", the shared person and organization as
  // approver, and the shared date and time as its date.
  if (shared.Approval == nullptr) {
    shared.ApprovalStatus = stp_approval_status::create();
    shared.ApprovalStatus->name("approved");
    shared.Approval = stp_approval::create();
    shared.Approval->status(shared.ApprovalStatus);
    shared.Approval->level("approved for release");
    shared.ApprovalRole = stp_approval_role::create();
    shared.ApprovalRole->role("approver");
    shared.ApprovalPersonOrganization = stp_approval_person_organization::create();
    stp_person_organization_select who;
    who._person_and_organization(shared.PersonAndOrganization);
    shared.ApprovalPersonOrganization->person_organization(who);
    shared.ApprovalPersonOrganization->authorized_approval(shared.Approval);
    shared.ApprovalPersonOrganization->role(shared.ApprovalRole);
    shared.ApprovalDateTime = stp_approval_date_time::create();
    stp_date_time_select when;
    when._date_and_time(shared.DateAndTime);
    shared.ApprovalDateTime->date_time(when);
    shared.ApprovalDateTime->dated_approval(shared.Approval);
  }
  stp_product_definition* definition = NewDefinition(*this, formation, texts);
  shared.AssignFirstEditionData(product, formation, definition);
  return definition;
}

// Reads the body's name; on a kernel failure it returns that code and leaves the name empty. When
// ExternalReference is 2, the name is converted from UTF-8 to the local code page, made ASCII and
// then made unique for per-body files.
int VOD2STEP::GetBodyName(dv_Handle body, std::string& name) {
  name.clear();
  if (const int code = dv_GetBodyName(body, &name); code != 0) return code;
  if (Options->ExternalReference != 2) return 0;
  name = UniqueProductName(CurrentWriterState.Files.UniqueNames, AsciiProductName(STEPUtil::Utf8ToLocal(name.c_str())),
                           body);
  return 0;
}

// Works as GetBodyName does, but for assemblies; both draw on the same registry,
// CurrentWriterState.Files.UniqueNames.
int VOD2STEP::GetAssemblyName(dv_Handle assembly, std::string& name) {
  name.clear();
  if (const int code = dv_GetAssemblyName(assembly, &name); code != 0) return code;
  if (Options->ExternalReference != 2) return 0;
  name = UniqueProductName(CurrentWriterState.Files.UniqueNames, AsciiProductName(STEPUtil::Utf8ToLocal(name.c_str())),
                           assembly);
  return 0;
}

// The placement at the origin, with z axis (0,0,1) and x reference (1,0,0), made once and returned
// to every caller.
stp_axis2_placement_3d* VOD2STEP::GetOriginPlacement() {
  if (SharedEntities.OriginPlacement == nullptr) {
    const double origin[3] = {0.0, 0.0, 0.0};
    const double axis[3] = {0.0, 0.0, 1.0};
    const double reference[3] = {1.0, 0.0, 0.0};
    SharedEntities.OriginPlacement =
        STEPPoint::CreateAxis2Placement3D(CurrentWriterState.Geometry, origin, axis, reference, nullptr);
  }
  return SharedEntities.OriginPlacement;
}

// Puts an item into a representation chosen by its type. Solid breps and surface models reuse the
// representation in their slot, or make one and store it there. Curve and geometric sets always
// get a new one. Other types give null, as do a missing item, context or body shape.
stp_representation* VOD2STEP::AddItemRepresentation(const char* name, stp_representation_item* item,
                                                    stp_representation_context* context, stp_representation* body_shape,
                                                    stp_representation** advanced_slot,
                                                    stp_representation** surface_slot) {
  if (item == nullptr || context == nullptr || body_shape == nullptr) return nullptr;
  stp_representation* representation = nullptr;
  bool created = false;
  // Representations are made by type name in the current design. created is set only when that
  // yields a representation, so a failed creation returns null below.
  auto reuse_or_create = [&](stp_representation** slot, const char* type) {
    if (slot != nullptr && *slot != nullptr) return *slot;
    auto* made = rose_cast<stp_representation>(rose_context().currentDesign()->createObject(type));
    created = made != nullptr;
    if (slot != nullptr) *slot = made;
    return made;
  };
  if (item->isa("manifold_solid_brep"))
    representation = reuse_or_create(advanced_slot, "advanced_brep_shape_representation");
  else if (item->isa("shell_based_surface_model"))
    representation = reuse_or_create(surface_slot, "manifold_surface_shape_representation");
  else if (item->isa("geometric_curve_set"))
    representation = reuse_or_create(nullptr, "geometrically_bounded_wireframe_shape_representation");
  else if (item->isa("geometric_set"))
    representation = reuse_or_create(nullptr, "geometrically_bounded_surface_shape_representation");
  if (representation == nullptr) return nullptr;

  representation->name(name != nullptr ? name : "");
  // Only representations made here lack their set: a reused one got it then.
  if (created) representation->items(SetOfstp_representation_item::create(nullptr, RoseAggKind::Set));
  representation->items()->add(item);
  representation->context_of_items(context);
  // A newly made representation is linked as rep_2 to the body shape as rep_1; items later added
  // to a reused slot need no second link.
  if (created) {
    stp_shape_representation_relationship* relationship = stp_shape_representation_relationship::create();
    relationship->name("");
    relationship->description("");
    stp_representation_or_representation_reference body_side;
    body_side._representation(body_shape);
    stp_representation_or_representation_reference item_side;
    item_side._representation(representation);
    relationship->rep_1(body_side);
    relationship->rep_2(item_side);
  }
  return representation;
}

// Makes the shape of a product definition and a shape-definition representation that points at it,
// returned through link, which must not be null. The shape's description is the name plus "
// Shape", so "Bracket" gives "Bracket Shape". The link's used representation is not set here.
stp_product_definition_shape* VOD2STEP::CreateProductShape(stp_product_definition* definition, const std::string& name,
                                                           stp_shape_definition_representation** link) {
  stp_product_definition_shape* shape = stp_product_definition_shape::create();
  shape->name("");
  shape->description((name + " Shape").c_str());
  stp_characterized_product_definition characterized;
  characterized._product_definition(definition);
  stp_characterized_definition of;
  of._characterized_product_definition(characterized);
  shape->definition(of);
  *link = stp_shape_definition_representation::create();
  stp_represented_definition represented;
  represented._property_definition(shape);
  (*link)->definition(represented);
  return shape;
}
