// CWnd: a window's text, state, icons and message handling; the native window mirrors it.
#include "afxwin.h"
#include "native_dialog.h"

// Keeps a window's text, state and icons in its own members and tells the native dialog about
// changes. SendMessage and PostMessage both lead straight to WindowProc, which tries the message
// map through OnWndMsg and then falls back on DefWindowProc, so a handler has finished when the
// send returns. Default gives a handler the standard treatment of the message it is in, from the
// values WindowProc recorded.
CWnd::~CWnd() = default;

// A window handle is the object's own address, so no table is searched and the handle is good only
// while the object lives.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd) { return reinterpret_cast<CWnd*>(hWnd); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

void CWnd::NotifyNative() {
  // A control is mirrored through its owner's native dialog, a dialog through its own. With
  // neither present, only the members change.
  if (m_pOwnerDialog && m_pOwnerDialog->m_pNative) {
    m_pOwnerDialog->m_pNative->controlChanged(*this);
  } else if (m_pNative) {
    m_pNative->titleChanged();
  }
}

void CWnd::SetWindowText(LPCTSTR text) {
  m_strText = text;
  NotifyNative();
}

void CWnd::GetWindowText(CString& text) const { text = m_strText; }

int CWnd::GetWindowTextLength() const { return m_strText.GetLength(); }

BOOL CWnd::EnableWindow(BOOL enable) {
  // Taken before the change, because the result tells whether the window was disabled until now,
  // as in Windows, and not whether the call succeeded.
  BOOL wasDisabled = !m_bEnabled;
  m_bEnabled = enable ? TRUE : FALSE;
  NotifyNative();
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_bEnabled; }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  // Sent as a message so that a message map entry for WM_SETICON can see it; the default treatment
  // stores the icon and answers the previous one.
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const { return bigIcon ? m_hIconBig : m_hIconSmall; }

BOOL CWnd::ShowWindow(int command) {
  BOOL wasVisible = m_bVisible;
  const char* name = nullptr;
  switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      name = "SW_MINIMIZE";
      m_bIconic = TRUE;
      if (m_pNative) m_pNative->iconify();
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOW:
      name = command == SW_RESTORE ? "SW_RESTORE" : "SW_SHOW";
      m_bIconic = FALSE;
      m_bVisible = TRUE;
      if (m_pNative) m_pNative->restore();
      break;
    case SW_HIDE:
      name = "SW_HIDE";
      m_bVisible = FALSE;
      break;
    default:
      name = "SW_SHOW";
      m_bVisible = TRUE;
      break;
  }
  // Controls are left out; only a window without an owner dialog reports the event.
  if (!m_pOwnerDialog) mfc::reportEvent(std::string("ShowWindow ") + name);
  return wasVisible;
}

BOOL CWnd::IsIconic() const { return m_bIconic; }
BOOL CWnd::IsWindowVisible() const { return m_bVisible; }

void CWnd::GetClientRect(LPRECT rect) const {
  // The client area is given in its own coordinates, so the corner is (0, 0) whatever m_rectClient
  // starts at.
  if (rect) *rect = CRect(0, 0, m_rectClient.Width(), m_rectClient.Height());
}

void CWnd::Invalidate(BOOL) {}
void CWnd::UpdateWindow() {}

CWnd* CWnd::GetDlgItem(int id) const {
  const CDialog* dialog = dynamic_cast<const CDialog*>(this);
  if (!dialog) return nullptr;
  // IDC_STATIC is an identifier that several controls may share, so it is never matched.
  for (int i = 0; i < dialog->m_nControls; ++i)
    if (dialog->m_controls[i]->m_nID == id && id != IDC_STATIC) return dialog->m_controls[i];
  return nullptr;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // One thread and no queue of its own: a posted message is handled at once.
  SendMessage(message, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages, so the outer values are restored afterwards. If a WM_PAINT
  // handler sets an icon and then calls Default, it must still get the WM_PAINT treatment and not
  // that of WM_SETICON.
  UINT savedMessage = m_nCurrentMessage;
  WPARAM savedWParam = m_currentWParam;
  LPARAM savedLParam = m_currentLParam;
  m_nCurrentMessage = message;
  m_currentWParam = wParam;
  m_currentLParam = lParam;
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  m_nCurrentMessage = savedMessage;
  m_currentWParam = savedWParam;
  m_currentLParam = savedLParam;
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    *result = 0;
    // Commands are routed by identifier and notification code, not by message number. If nobody
    // takes one, FALSE sends it on to DefWindowProc, which answers 0.
    return OnCommand(wParam, lParam);
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
  if (!entry) return FALSE;
  *result = entry->pfn(this, wParam, lParam);
  return TRUE;
}

// The low word is the identifier and the high word the code. A bare IDOK therefore has code 0,
// which is BN_CLICKED, and acts like a click on that button.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETICON: {
      HICON& slot = wParam == ICON_BIG ? m_hIconBig : m_hIconSmall;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      // Comes after the slot is set, since the native dialog reads the icon back from the window.
      if (m_pNative) m_pNative->iconChanged();
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT:
      if (m_pNative) m_pNative->paintDefault();
      return 0;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(m_hIconBig);
    default:
      return 0;
  }
}

// Uses the recorded parameters, so a handler cannot alter the default treatment by changing its
// own arguments.
LRESULT CWnd::Default() { return DefWindowProc(m_nCurrentMessage, m_currentWParam, m_currentLParam); }

void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

CPaintDC::CPaintDC(CWnd* wnd) {
  m_pWnd = wnd;
  m_hDC = reinterpret_cast<HDC>(wnd);
}

CPaintDC::~CPaintDC() = default;

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!icon) return FALSE;
  // Without a native window nothing is drawn, yet the call still answers TRUE for a non-null icon.
  if (m_pWnd && m_pWnd->m_pNative) m_pWnd->m_pNative->drawIcon(x, y, icon);
  return TRUE;
}
