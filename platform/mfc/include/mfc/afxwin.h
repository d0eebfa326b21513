#pragma once
// Everything the framework offers a module.
#include "mfc/CommonDialogs.h"
#include "mfc/Controls.h"
#include "mfc/Dialog.h"
#include "mfc/GdiObjects.h"
#include "mfc/Menu.h"
#include "mfc/Resources.h"
#include "mfc/FrameworkTypes.h"
#include "mfc/Window.h"
