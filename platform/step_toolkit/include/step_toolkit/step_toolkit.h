// Everything a caller of the STEP toolkit needs.
#pragma once
#include "step_toolkit/RoseAggregate.h"
#include "step_toolkit/RoseContext.h"
#include "step_toolkit/RoseDesign.h"
#include "step_toolkit/RoseErrorReporter.h"
#include "step_toolkit/RoseObject.h"
#include "step_toolkit/RoseP21.h"
#include "step_toolkit/RoseP28.h"
#include "step_toolkit/RoseSchema.h"
#include "step_toolkit/RoseSelect.h"
#include "step_toolkit/RoseValue.h"
#include "step_toolkit/stp_schema.h"
