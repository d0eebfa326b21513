/*
 * Defines the single process-wide flag set that the header declares.
 */
#include "core/ConversionFlags.h"

ConversionFlags CurrentConversionFlags;
