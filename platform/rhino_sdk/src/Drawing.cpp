// Drawing a view: frame buffer, the conduits' channels, the draw callbacks,
// read-back; zoom extents.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Registry.h"

using rhino_host::State;

CRhinoDisplayConduit::CRhinoDisplayConduit(unsigned int channel_mask) : mask_(channel_mask) {}
// Disabling in the destructor removes the pointer from the host's list, so the host does not keep
// it after destruction.
CRhinoDisplayConduit::~CRhinoDisplayConduit() { Disable(); }
// Enabling twice adds no second entry. The list keeps enable order, which is the order DrawView
// runs conduits in.
bool CRhinoDisplayConduit::Enable(unsigned int) {
  if (!enabled_) State().conduits.push_back(this);
  return enabled_ = true;
}
bool CRhinoDisplayConduit::Disable() {
  if (enabled_) rhino_host::Erase(State().conduits, this);
  enabled_ = false;
  return true;
}

CRhinoDrawCallback::CRhinoDrawCallback() = default;
// As with conduits, destruction takes the callback out of the host's list.
CRhinoDrawCallback::~CRhinoDrawCallback() { Disable(); }
bool CRhinoDrawCallback::Enable() {
  if (!enabled_) State().draw_callbacks.push_back(this);
  return enabled_ = true;
}
bool CRhinoDrawCallback::Disable() {
  if (enabled_) rhino_host::Erase(State().draw_callbacks, this);
  enabled_ = false;
  return true;
}
// The default-constructed box is invalid and is what ZoomExtents unions in for callbacks that do
// not override this.
ON_BoundingBox CRhinoDrawCallback::BoundingBox(const CRhinoViewport&, const CRhinoDoc&) { return ON_BoundingBox(); }
void CRhinoDrawCallback::DrawBackground(CRhinoView&, CRhinoViewport&) {}
void CRhinoDrawCallback::DrawMiddleground(CRhinoView&, CRhinoViewport&) {}
void CRhinoDrawCallback::DrawForeground(CRhinoView&, CRhinoViewport&) {}
void CRhinoDrawCallback::DrawDecorations(CRhinoView&, CRhinoViewport&) {}

namespace {

// Points that outline an object: a curve's samples, a mesh's or cloud's
// points, a plane surface's corners.
std::vector<ON_3dPoint> OutlinePoints(const ON_Geometry& g) {
  std::vector<ON_3dPoint> points;
  // ON_Curve is tested before ON_Surface. Curves give 33 samples at equal parameter steps, so a
  // line yields its two ends and 31 points between them.
  if (auto* c = dynamic_cast<const ON_Curve*>(&g)) {
    ON_Interval d = c->Domain();
    for (int i = 0; i <= 32; ++i) points.push_back(c->PointAt(d.ParameterAt(i / 32.0)));
  } else if (auto* m = dynamic_cast<const ON_Mesh*>(&g)) {
    points = m->m_V;
  } else if (auto* p = dynamic_cast<const ON_PointCloud*>(&g)) {
    points = p->m_P;
  } else if (auto* s = dynamic_cast<const ON_Surface*>(&g)) {
    ON_Interval u = s->Domain(0), v = s->Domain(1);
    for (double a : {u[0], u[1]})
      for (double b : {v[0], v[1]}) points.push_back(s->PointAt(a, b));
  }
  return points;
}

ON_BoundingBox ObjectsBox(const CRhinoDoc& doc) {
  ON_BoundingBox box;
  for (const CRhinoObject* o : doc.Objects())
    for (const ON_3dPoint& p : OutlinePoints(*o->Geometry())) box.Set(p, box.IsValid());
  return box;
}

void LoadMatrix(const ON_Viewport& vp, ON::coordinate_system from, ON::coordinate_system to) {
  ON_Xform x;
  // When the viewport cannot give the transform, identity is loaded rather than keeping whatever
  // matrix was current.
  if (!vp.GetXform(from, to, x)) x = ON_Xform(1.0);
  double m[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) m[col * 4 + row] = x.m_xform[row][col];
  glLoadMatrixd(m);
}

// The host's own objects: curves as polylines, meshes as edges, clouds as
// points, in dark grey.
void DrawObjects(const CRhinoDoc& doc) {
  glColor3ub(40, 40, 40);
  for (const CRhinoObject* o : doc.Objects()) {
    std::vector<ON_3dPoint> points = OutlinePoints(*o->Geometry());
    bool cloud = o->ObjectType() == CRhinoObject::point_set;
    // Point clouds are drawn as points. Everything else is drawn as one strip through its outline
    // points in array order.
    glBegin(cloud ? GL_POINTS : GL_LINE_STRIP);
    for (const ON_3dPoint& p : points) glVertex3d(p.x, p.y, p.z);
    glEnd();
  }
}

// Binds the frame buffer of that size, made anew only when the size changes.
bool BindFrame(rhino_host::Host::Registry& s, int width, int height) {
  auto& f = s.frame;
  // An existing buffer of the same size is reused, so steady-size redraws allocate nothing.
  if (f.fbo != 0 && f.width == width && f.height == height) {
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    return true;
  }
  if (f.fbo != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &f.fbo);
    glDeleteRenderbuffers(1, &f.colour);
    glDeleteRenderbuffers(1, &f.depth);
    // Resetting the struct zeroes the handles and sizes before new ones are generated.
    f = {};
  }
  glGenFramebuffers(1, &f.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glGenRenderbuffers(1, &f.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, f.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour);
  glGenRenderbuffers(1, &f.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.depth);
  // frames_made counts every allocation, including incomplete ones, and tests read it through
  // frame_buffers_made.
  ++s.frames_made;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    f.width = width, f.height = height;
    return true;
  }
  // Made again next time; nothing is drawn into it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The fbo handle stays non-zero while the size is zero. The cached-size check then never
  // matches, so the next call deletes and rebuilds the buffer.
  f.width = f.height = 0;
  return false;
}

}  // namespace

namespace rhino_host {

int Host::frame_buffers_made() const { return registry_->frames_made; }

void Host::SetInterruptDrawing(std::function<bool()> answer) { registry_->interrupt = std::move(answer); }

int Host::draw_count(const CRhinoView& view) const {
  auto it = registry_->draw_counts.find(&view);
  return it == registry_->draw_counts.end() ? 0 : it->second;
}

bool Host::DrawView(CRhinoView& view, gl_test_support::Image* image, std::string* error, bool printing) {
  auto& s = *registry_;
  // A conduit or callback that asks for another draw of any view gets this error instead of
  // nesting a draw.
  if (s.drawing) return *error = "a view is already drawing", false;
  if (s.gl == nullptr) {
    // The context is made once, lazily. Its own 16x16 size does not matter, because drawing goes
    // into the frame buffer sized from the viewport.
    s.gl = gl_test_support::OffscreenGl::Create(16, 16, error);
    if (s.gl == nullptr) return false;
  }
  if (!s.gl->MakeCurrent()) return *error = "cannot make the GL context current", false;
  CRhinoViewport& viewport = view.ActiveViewport();
  const int width = viewport.VP().ScreenPortWidth(), height = viewport.VP().ScreenPortHeight();
  // The cap bounds the frame buffer and the read-back; at 8192x8192 the RGBA read-back alone is
  // 256 MiB.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return *error = "bad screen port", false;
  if (!BindFrame(s, width, height)) return *error = "frame buffer incomplete", false;
  glViewport(0, 0, width, height);
  glClearColor(160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  s.drawing = true;
  CRhinoDisplayPipeline& pipeline = *view.DisplayPipeline();
  pipeline.SetViewport(&viewport);
  pipeline.SetPrinting(printing);
  ON_Viewport projection = viewport.VP();
  double l, r, b, t, n, f;
  projection.GetFrustum(&l, &r, &b, &t, &n, &f);
  // Before any channel runs, the pipeline holds the document's box and the viewport's near and far
  // distances, which conduits may then change.
  pipeline.m_BoundingBox = ObjectsBox(view.Document());
  pipeline.m_dNearDistance = n;
  pipeline.m_dFarDistance = f;
  pipeline.SetProjection(projection);

  auto run_channel = [&](unsigned channel) {
    // The loop runs over a copy, so a conduit may enable or disable conduits during the call; one
    // newly enabled waits for the next channel. Setting terminate stops only the rest of this
    // channel.
    auto copy = s.conduits;
    for (CRhinoDisplayConduit* c : copy) {
      if (!c->IsEnabled() || (c->ChannelMask() & channel) == 0) continue;
      bool terminate = false;
      c->ExecConduit(pipeline, channel, terminate);
      if (terminate) break;
    }
  };
  run_channel(CSupportChannels_SC_CALCBOUNDINGBOX);
  run_channel(CSupportChannels_SC_CALCCLIPPINGPLANES);
  // The far plane the conduits asked for, when it still lies beyond the near one.
  if (pipeline.m_dFarDistance > n && pipeline.m_dFarDistance != f) {
    projection.SetFrustum(l, r, b, t, n, pipeline.m_dFarDistance);
    pipeline.SetProjection(projection);
  }
  // The matrices are loaded after the clipping channel so they use the adjusted far plane.
  glMatrixMode(GL_PROJECTION);
  LoadMatrix(projection, ON::camera_cs, ON::clip_cs);
  glMatrixMode(GL_MODELVIEW);
  LoadMatrix(projection, ON::world_cs, ON::camera_cs);
  run_channel(CSupportChannels_SC_PREDRAWOBJECTS);
  DrawObjects(view.Document());
  run_channel(CSupportChannels_SC_DRAWOBJECT);
  // Each enabled callback runs all four passes before the next callback starts.
  auto callbacks = s.draw_callbacks;
  for (CRhinoDrawCallback* c : callbacks) {
    if (!c->IsEnabled()) continue;
    c->DrawBackground(view, viewport);
    c->DrawMiddleground(view, viewport);
    c->DrawForeground(view, viewport);
    c->DrawDecorations(view, viewport);
  }
  // glFinish makes sure rendering is complete before the pixels are read.
  glFinish();
  if (image != nullptr) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Pack alignment 1 keeps rows tightly packed for any width. OpenGL returns the bottom row
    // first, and the loop flips the rows so the image is top-down.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image->width = width, image->height = height;
    image->rgba.resize(bottom_up.size());
    for (int y = 0; y < height; ++y)
      std::memcpy(image->rgba.data() + y * row, bottom_up.data() + (height - 1 - y) * row, row);
  }
  // The cleanup runs only on success, because every early return above happens before drawing
  // starts.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  pipeline.SetPrinting(false);
  s.drawing = false;
  view.SetPendingRedrawState(0, 0);
  ++s.draw_counts[&view];
  return true;
}

bool Host::ZoomExtents(CRhinoView& view) {
  CRhinoViewport& viewport = view.ActiveViewport();
  ON_BoundingBox box = ObjectsBox(view.Document());
  // Draw callbacks' boxes are unioned with the objects' box, so the zoom also takes in what the
  // callbacks report.
  for (CRhinoDrawCallback* c : registry_->draw_callbacks)
    if (c->IsEnabled()) box.Union(c->BoundingBox(viewport, view.Document()));
  if (!box.IsValid()) return false;
  ON_Viewport vp = viewport.VP();
  // The angle argument is ON_PI/12, which is 15 degrees.
  if (!vp.Extents(ON_PI / 12, box)) return false;
  viewport.SetVP(vp);
  view.Invalidate(true);
  return true;
}

}  // namespace rhino_host

namespace rhino_host {

namespace {
struct Pixel {
  double x, y;
};
// The point is projected onto the segment with t clamped to 0..1. A zero-length segment measures
// to a. For p=(1,1), a=(0,0) and b=(2,0), t is 0.5 and the distance is 1.
double SegmentDistance(const Pixel& p, const Pixel& a, const Pixel& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}
}  // namespace

const CRhinoObject* Host::PickObject(const CRhinoView& view, ON_2iPoint pixel, double tolerance) const {
  ON_Xform to_screen;
  if (!view.ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, to_screen)) return nullptr;
  const Pixel at{static_cast<double>(pixel.x), static_cast<double>(pixel.y)};
  const CRhinoObject* nearest = nullptr;
  // Starting best at the tolerance accepts only hits within it. Because ties use <=, a later
  // object wins an equal distance.
  double best = tolerance;
  for (const CRhinoObject* o : view.Document().Objects()) {
    std::vector<Pixel> screen;
    for (const ON_3dPoint& p : OutlinePoints(*o->Geometry())) {
      // Only x and y are kept, so the depth of the point plays no part in the choice.
      const ON_3dPoint s = to_screen * p;
      screen.push_back({s.x, s.y});
    }
    // Drawn as a strip of lines, a cloud as its points.
    const bool strip = o->ObjectType() != CRhinoObject::point_set && screen.size() > 1;
    for (std::size_t i = 0; i < screen.size(); ++i) {
      // The last index has no following point, and best + 1 is never accepted, so each segment is
      // measured once.
      const double d = strip ? (i + 1 < screen.size() ? SegmentDistance(at, screen[i], screen[i + 1]) : best + 1)
                             : std::hypot(at.x - screen[i].x, at.y - screen[i].y);
      if (d <= best) best = d, nearest = o;
    }
  }
  return nearest;
}

void Host::MouseWheel(CRhinoView& view, ON_2iPoint pixel, int notches) {
  ON_Viewport vp = view.ActiveViewport().VP();
  int pl, pr, pb, pt;
  double l, r, b, t, n, f;
  if (notches == 0 || !vp.GetScreenPort(&pl, &pr, &pb, &pt) || !vp.GetFrustum(&l, &r, &b, &t, &n, &f) || pr == pl ||
      pb == pt)
    return;
  // The pixel's place in the frustum stays where it is.
  const double x = l + (pixel.x - pl) * (r - l) / (pr - pl);
  const double y = b + (pixel.y - pb) * (t - b) / (pt - pb);
  // k = 1.1^-notches, so one notch forward scales the frustum by about 0.909 and zooms in, while
  // negative notches zoom out. Each edge scales toward x,y, so that point stays fixed.
  const double k = std::pow(1.1, -notches);
  vp.SetFrustum(x + (l - x) * k, x + (r - x) * k, y + (b - y) * k, y + (t - y) * k, n, f);
  view.ActiveViewport().SetVP(vp);
  view.Invalidate(true);
}

bool Host::SetViewSize(CRhinoView& view, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  ON_Viewport vp = view.ActiveViewport().VP();
  double l, r, b, t, n, f;
  if (!vp.GetFrustum(&l, &r, &b, &t, &n, &f)) return false;
  // The height and horizontal centre are kept and the width follows the aspect ratio. With t - b =
  // 2 and a 200x100 view, half_width is 2.
  const double centre = (l + r) / 2, half_width = (t - b) / 2 * width / height;
  vp.SetFrustum(centre - half_width, centre + half_width, b, t, n, f);
  // The port runs top-down: y 0 is the top edge, at height, and y height is the bottom.
  vp.SetScreenPort(0, width, height, 0);
  view.ActiveViewport().SetVP(vp);
  view.Invalidate(true);
  return true;
}

}  // namespace rhino_host
