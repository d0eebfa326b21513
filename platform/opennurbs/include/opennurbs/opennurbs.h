#pragma once
// Everything of the subset at once.

#include "opennurbs/BinaryArchive.h"
#include "opennurbs/BoundingBox.h"
#include "opennurbs/Curve.h"
#include "opennurbs/Defines.h"
#include "opennurbs/Geometry.h"
#include "opennurbs/Mesh.h"
#include "opennurbs/Plane.h"
#include "opennurbs/Point.h"
#include "opennurbs/String.h"
#include "opennurbs/Surface.h"
#include "opennurbs/Uuid.h"
#include "opennurbs/Viewport.h"
#include "opennurbs/Xform.h"
