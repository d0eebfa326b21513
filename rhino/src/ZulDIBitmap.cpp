/*
 * Owns a DIB section and its zero-filled information block; Create builds the section from that
 * block, and Release hands the handle and bits away so the destructor deletes nothing.
 */
#include "ZulDIBitmap.h"

#include <cstring>

ZulDIBitmap::ZulDIBitmap(int colours)
    : m_pInfo(new unsigned char[40 + 4 * static_cast<std::size_t>(colours)]()), m_colours(colours) {}

ZulDIBitmap::~ZulDIBitmap() {
  if (m_hBitmap != nullptr) win32::DeleteObject(m_hBitmap);
}

bool ZulDIBitmap::Create() {
  m_hBitmap = win32::CreateDIBSection(nullptr, Info(), win32::DIB_RGB_COLORS, &m_pBits, nullptr, 0);
  if (m_hBitmap == nullptr) m_pBits = nullptr;
  return m_hBitmap != nullptr;
}

win32::HBITMAP ZulDIBitmap::Release(void** bits) {
  win32::HBITMAP handle = m_hBitmap;
  if (bits != nullptr) *bits = m_pBits;
  m_hBitmap = nullptr;
  m_pBits = nullptr;
  return handle;
}
