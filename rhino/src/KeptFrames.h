#pragma once
// The picture each view's clouds last left on the screen. The renderer draws a
// view only when it was invalidated; a repaint in between (the window
// uncovered, a print, another view's drag) writes the kept picture back, so a
// view never loses its points to a plain redraw.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// What a picture was drawn for: a picture is shown again only for the same.
struct FrameKey {
  std::array<double, 16> camera{};
  std::array<double, 16> projection{};
  int width = 0, height = 0;
  double scale = 0;
  bool operator==(const FrameKey& other) const;
};

class KeptFrames {
 public:
  // Whether the view keeps a picture drawn for this key.
  bool Fits(int view_id, const FrameKey& key) const;
  // Reads the current framebuffer (key.width x key.height at the origin) as
  // the view's picture.
  void Keep(int view_id, const FrameKey& key);
  // Writes the view's picture back, colour and depth, when it fits the key.
  bool Restore(int view_id, const FrameKey& key) const;
  void Forget(int view_id) { frames_.erase(view_id); }
  void Clear() { frames_.clear(); }

 private:
  struct Frame {
    FrameKey key;
    std::vector<std::uint8_t> colour;  // RGBA, bottom row first
    std::vector<float> depth;
  };
  std::map<int, Frame> frames_;
};
