#pragma once
// Device contexts, bitmaps and brushes over win32's memory GDI.

#include "mfc/Window.h"

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  win32::HGDIOBJ m_hObject = nullptr;
  BOOL DeleteObject();
  win32::HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour);
  operator HBRUSH() const { return m_hObject; }  // NOLINT: as the framework's
};

class CDC;
class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  operator HBITMAP() const { return m_hObject; }  // NOLINT
};

// A device context. A memory context draws into the bitmap selected into it;
// a window's context (CClientDC) is a memory context of the window's size.
class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override { DeleteDC(); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();
  // Answers the object it replaces (a CGdiObject the context keeps for the
  // caller to select back); null on failure.
  CBitmap* SelectObject(CBitmap* bitmap);
  void FillRect(const RECT* rect, CBrush* brush);
  void FillSolidRect(const RECT* rect, COLORREF colour);
  COLORREF GetPixel(int x, int y) const { return win32::GetPixel(m_hDC, x, y); }

 private:
  CBitmap previous_;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 private:
  CBitmap surface_;
};
