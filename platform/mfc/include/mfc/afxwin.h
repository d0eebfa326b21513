#pragma once
// Everything the framework offers a module.
#include "mfc/CommonDialogs.h"
#include "mfc/Controls.h"
#include "mfc/Dialog.h"
#include "mfc/Gdi.h"
#include "mfc/Menu.h"
#include "mfc/Resources.h"
#include "mfc/Types.h"
#include "mfc/Window.h"
