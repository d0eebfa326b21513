#include "LogWindow.h"
#include "Nubra4RhinoApp.h"
#include "Nubra4RhinoData.h"
#include "Nubra4RhinoDraw.h"
#include "ViewDrawSetup.h"

CNubra4RhinoApp::DisplayConduit::DisplayConduit()
    : CRhinoDisplayConduit(CSupportChannels_SC_CALCBOUNDINGBOX | CSupportChannels_SC_CALCCLIPPINGPLANES |
                           CSupportChannels_SC_PREDRAWOBJECTS | CSupportChannels_SC_DRAWOBJECT) {}

bool CNubra4RhinoApp::DisplayConduit::ExecConduit(CRhinoDisplayPipeline&, unsigned int, bool&) { return true; }
