// The plug-in's model runs gav2STEP as a process and asks the windows above it
// through callbacks: it includes neither the engine nor a window.
#include "facade/Pellam.h"
#include "Nubra4RhinoDockBar.h"
#include "SectionModel.h"
#include "./Nubra4RhinoPlugIn.h"
#include "../src/CommandToolBar.h"
