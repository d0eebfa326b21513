#pragma once
// The pages of the dock bar's tab dialog, in tab order. The SdkCheck page is
// a member also outside developer mode, but only gets a window in it.

#include "DockBarPropPageFile.h"
#include "DockBarPropPageLayer.h"
#include "DockBarPropPageSdkCheck.h"
#include "DockBarPropPageSection.h"
#include "DockBarPropPageSystem.h"
#include "DockBarPropPageView.h"
