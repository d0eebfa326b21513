#pragma once

#include <vector>

#include "converters/STPmiGeometricPresentation.h"
#include "converters/STPmiStyle.h"
#include "core/KernelCalls.h"
#include "step_toolkit/step_toolkit.h"

class VOD2STEP;

// The steps of writing one PMI annotation that need no converter: what they
// use comes in as parameters. New entities go into the toolkit's current
// design, in the order each step lists them.

// A tessellated_geometric_set with an empty set of children.
stp_tessellated_geometric_set* MakeGeometricSet(const char* name);
// A styled item's target naming a geometric representation item.
stp_styled_item_target TargetOf(RoseObject* item);

// The annotation plane that holds the callout: placed by the annotation's
// reference plane and styled with the empty fill area style.
stp_annotation_plane* MakeAnnotationPlane(dv_Handle annotation, const char* name, stp_draughting_callout* callout);

// How a presentation is drawn, for comparing presentations' styles.
STPmiStyle StyleOf(const STPmiGeometricPresentation& presentation);
// An over-riding occurrence of the occurrence that draws the curves and
// surfaces (either may be null) in the style; answers the children of its
// set, which later drawing of that style joins.
SetOfstp_tessellated_item* AddOverridingOccurrence(stp_tessellated_annotation_occurrence* occurrence, const char* name,
                                                   stp_presentation_style_assignment* style,
                                                   stp_tessellated_curve_set* curves,
                                                   stp_complex_triangulated_surface_set* surfaces);

// What the writer wrote for a model element of that kernel element type: a
// vertex or isolated point, an edge or isolated curve, a surface or a face;
// null for any other type or an element not written.
RoseObject* WrittenItemOf(const VOD2STEP& writer, dv_Handle element, int element_type);
// The shape representation holding the element's volume, or the element's
// own when it is a volume; null when neither was written.
RoseObject* WrittenRepresentationOf(const VOD2STEP& writer, dv_Handle element);
// The geometric_item_specific_usage that ties a shape aspect to the item of a representation.
void AddItemUsage(stp_shape_aspect* aspect, const char* description, RoseObject* representation, RoseObject* item);
// One shape aspect for one or more: the only one, or a composite aspect of the
// shape that relates to each of them.
stp_shape_aspect* ComposeShapeAspects(stp_product_definition_shape* shape, const char* description,
                                      const std::vector<stp_shape_aspect*>& aspects);
