#pragma once
// Everything a plug-in module sees of the host.
#include "rhino_sdk/App.h"
#include "rhino_sdk/Command.h"
#include "rhino_sdk/Display.h"
#include "rhino_sdk/DockBar.h"
#include "rhino_sdk/Document.h"
#include "rhino_sdk/Events.h"
#include "rhino_sdk/Get.h"
#include "rhino_sdk/PlugIn.h"
#include "rhino_sdk/View.h"
