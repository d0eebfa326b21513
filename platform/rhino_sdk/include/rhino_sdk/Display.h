#pragma once
// Display conduits and draw callbacks: the plug-in's share of a view's drawing.

#include "rhino_sdk/View.h"

inline constexpr unsigned int CSupportChannels_SC_CALCBOUNDINGBOX = 0x00000008;
inline constexpr unsigned int CSupportChannels_SC_CALCCLIPPINGPLANES = 0x00000010;
inline constexpr unsigned int CSupportChannels_SC_PREDRAWOBJECTS = 0x00000080;
inline constexpr unsigned int CSupportChannels_SC_DRAWOBJECT = 0x00000100;

// Runs for the channels of its mask, in the host's order 8, 16, 128, 256.
class CRhinoDisplayConduit {
 public:
  explicit CRhinoDisplayConduit(unsigned int channel_mask);
  virtual ~CRhinoDisplayConduit();
  CRhinoDisplayConduit(const CRhinoDisplayConduit&) = delete;
  CRhinoDisplayConduit& operator=(const CRhinoDisplayConduit&) = delete;
  bool Enable(unsigned int doc_serial = 0);
  bool Disable();
  bool IsEnabled() const { return enabled_; }
  unsigned int ChannelMask() const { return mask_; }
  virtual bool ExecConduit(CRhinoDisplayPipeline& pipeline, unsigned int channel, bool& terminate) = 0;

 private:
  unsigned int mask_;
  bool enabled_ = false;
};

// After the conduits: four drawing hooks in slot order; BoundingBox serves
// zoom extents.
class CRhinoDrawCallback {
 public:
  CRhinoDrawCallback();
  virtual ~CRhinoDrawCallback();
  CRhinoDrawCallback(const CRhinoDrawCallback&) = delete;
  CRhinoDrawCallback& operator=(const CRhinoDrawCallback&) = delete;
  bool Enable();
  bool Disable();
  bool IsEnabled() const { return enabled_; }
  virtual ON_BoundingBox BoundingBox(const CRhinoViewport& viewport, const CRhinoDoc& doc);
  virtual void DrawBackground(CRhinoView& view, CRhinoViewport& viewport);
  virtual void DrawMiddleground(CRhinoView& view, CRhinoViewport& viewport);
  virtual void DrawForeground(CRhinoView& view, CRhinoViewport& viewport);
  virtual void DrawDecorations(CRhinoView& view, CRhinoViewport& viewport);

 private:
  bool enabled_ = false;
};
