#pragma once
// A device-independent bitmap section with its information block.

#include <memory>

#include "win32/Gdi.h"

class ZulDIBitmap {
 public:
  explicit ZulDIBitmap(int colours);
  ~ZulDIBitmap();
  ZulDIBitmap(const ZulDIBitmap&) = delete;
  ZulDIBitmap& operator=(const ZulDIBitmap&) = delete;

  win32::BITMAPINFO* Info() { return reinterpret_cast<win32::BITMAPINFO*>(m_pInfo.get()); }
  win32::RGBQUAD* ColourTable() { return reinterpret_cast<win32::RGBQUAD*>(m_pInfo.get() + 40); }
  // Creates the section from the information block; false on failure.
  bool Create();
  // Hands the handle and the bits to the caller; the object forgets them.
  win32::HBITMAP Release(void** bits);

  win32::HBITMAP m_hBitmap = nullptr;
  void* m_pBits = nullptr;
  std::unique_ptr<unsigned char[]> m_pInfo;  // 40-byte header, then 4 bytes per colour
  int m_colours = 0;
};
