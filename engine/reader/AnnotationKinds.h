#pragma once

#include <memory>

#include "core/StepToGavOptions.h"
#include "reader/PmiConverterCalls.h"

// The reader's PMI factories. Every annotation is converted as graphic PMI
// carrying its kind's type code; each kind has its own option.

// The converter of a kind name ("NOTE", "DATUM", ... "GRAPHIC DATA PMI"), or
// null: a known kind whose option is off gives null silently, an unknown
// name logs "Not supported type.(%s)". Null too when converters is null.
std::unique_ptr<ReaderPmiConverter> CreatePmiConverterByName(PmiConverterCalls* converters,
                                                             const ko_QnStepToGavOpt& options, const char* kind);

// The converter for an annotation occurrence, by the name of the geometric
// item it styles; null for a name outside the table (silently) or no item.
std::unique_ptr<ReaderPmiConverter> CreatePmiConverterForOccurrence(PmiConverterCalls* converters,
                                                                    const ko_QnStepToGavOpt& options,
                                                                    RoseObject* occurrence);

// Kind name of an occurrence's item name (exact, case included), or null.
const char* OccurrenceKindName(const char* item_name);
