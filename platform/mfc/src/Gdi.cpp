/*
 * Thin owners of GDI handles. A create call refuses when a handle is already held, and delete
 * calls release the handle and reset it to null. CDC remembers the first bitmap displaced by
 * SelectObject in previous_ and selects it back before DeleteDC. CClientDC is a memory context
 * with a bitmap the size of the window's client area, and its destructor deletes the context.
 */
#include "mfc/GdiObjects.h"

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  BOOL ok = win32::DeleteObject(m_hObject);
  // Reset even when the delete fails, so a second call returns FALSE.
  m_hObject = nullptr;
  return ok;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = win32::CreateSolidBrush(colour);
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = win32::CreateCompatibleBitmap(dc != nullptr ? dc->GetSafeHdc() : nullptr, width, height);
  return m_hObject != nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC* reference) {
  if (m_hDC != nullptr) return FALSE;
  m_hDC = win32::CreateCompatibleDC(reference != nullptr ? reference->GetSafeHdc() : nullptr);
  return m_hDC != nullptr;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  // The context's first bitmap goes back in first, so the caller's can be deleted.
  if (previous_.m_hObject != nullptr) {
    win32::SelectObject(m_hDC, previous_.m_hObject);
    previous_.m_hObject = nullptr;
  }
  BOOL ok = win32::DeleteDC(m_hDC);
  m_hDC = nullptr;
  return ok;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (m_hDC == nullptr || bitmap == nullptr) return nullptr;
  win32::HGDIOBJ old = win32::SelectObject(m_hDC, bitmap->m_hObject);
  if (old == nullptr) return nullptr;
  // Stock objects are never deleted: keep the first one to restore, not to free.
  if (previous_.m_hObject == nullptr) previous_.m_hObject = old;
  return &previous_;
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  if (m_hDC != nullptr && brush != nullptr) win32::FillRect(m_hDC, rect, *brush);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  // A temporary brush for this one fill.
  CBrush brush(colour);
  FillRect(rect, &brush);
}

CClientDC::CClientDC(CWnd* window) {
  CreateCompatibleDC(nullptr);
  CRect r;
  if (window != nullptr) window->GetClientRect(&r);
  // An empty or missing window still gets a 1 by 1 surface; surface_ stays selected until DeleteDC
  // restores the original bitmap.
  surface_.CreateCompatibleBitmap(this, r.Width() > 0 ? r.Width() : 1, r.Height() > 0 ? r.Height() : 1);
  SelectObject(&surface_);
}

CClientDC::~CClientDC() { DeleteDC(); }
