#pragma once

#include "geometry/GeometryWriting.h"
#include "writer/LeftOutOfFirstEdition.h"
#include "writer/OutputFileRegistry.h"
#include "writer/ProtocolChoice.h"
#include "writer/WriteProgress.h"

// State of one write, shared by the writer object of the run and the nested
// ones of its external-reference mode.
struct WriterState {
  ProtocolChoice Schema;
  long CommentOffset = -1;  // where the toolkit's comment block starts in the file being saved
  WriteProgress Progress;
  OutputFileRegistry Files;
  GeometryWriting Geometry;  // points and directions written, for sharing
  LeftOutOfFirstEdition LeftOut;
};
