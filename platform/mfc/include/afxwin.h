// MFC 4.2 stand-in, window classes: message maps, CWnd, CDialog, CWinApp and the device
// contexts a dialog application paints with.
//
// Dialogs are real windows drawn with FLTK. With KW_MFC_HEADLESS=1 (or without a display) they
// run without a window and print what a user would see. Either way KW_MFC_SCRIPT (or the file
// named by KW_MFC_SCRIPT_FILE) can drive a modal dialog once it is shown: actions separated by
// ';' or new lines,
//   print             the title, then each push button's identifier, caption and state
//   press NAME        click the button (only when it exists and is enabled)
//   command NAME      send WM_COMMAND with that identifier, with or without a control
//   enter | escape    the keys; close   the close box
//   sleep MS          wait; screenshot FILE   save the dialog's client area as PNG (window only)
// where NAME is a control's resource symbol (IDC_...) or its number. A headless dialog
// prints its state when there is no script and is closed (IDCANCEL) when the script ends;
// it reports minimising, restoring, message boxes and its end on standard output.
#pragma once

#include "afx.h"
#include "afxres.h"

class CCmdTarget;
class CWnd;
class CDialog;
class CWinApp;
namespace mfc {
class NativeDialog;
class DialogDriver;
}  // namespace mfc
namespace afxres {
struct DialogTemplate;
struct DialogControl;
}  // namespace afxres

// ---- Message maps --------------------------------------------------------------------------
// Each entry calls its handler through a small function that knows the handler's signature.
typedef LRESULT (*AFX_PMSGTHUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

enum AfxSig { AfxSig_end = 0, AfxSig_vv, AfxSig_hv };

#define CN_COMMAND 0

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  UINT_PTR nSig;
  AFX_PMSGTHUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
  virtual const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                          \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                                           \
  }                                                                                             \
  ;                                                                                             \
  static_assert(sizeof(ThisClass) > 0, "message map of a complete class");                      \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

#define ON_COMMAND(id, memberFxn)                                                                                 \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSig_vv, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
     (static_cast<ThisClass*>(target)->*(&memberFxn))();                                                          \
     return 0;                                                                                                    \
   }},

#define ON_CONTROL(wNotifyCode, id, memberFxn)           \
  {WM_COMMAND,                                           \
   (UINT)(wNotifyCode),                                  \
   (UINT)(id),                                           \
   (UINT)(id),                                           \
   AfxSig_vv,                                            \
   [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {   \
     (static_cast<ThisClass*>(target)->*(&memberFxn))(); \
     return 0;                                           \
   }},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)

#define ON_WM_PAINT()                                                                \
  {WM_PAINT, 0, 0, 0, AfxSig_vv, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(target)->OnPaint();                                     \
     return 0;                                                                       \
   }},

#define ON_WM_QUERYDRAGICON()                                                                \
  {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon());   \
   }},

#define ON_WM_CLOSE()                                                                \
  {WM_CLOSE, 0, 0, 0, AfxSig_vv, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(target)->OnClose();                                     \
     return 0;                                                                       \
   }},

// ---- Geometry ------------------------------------------------------------------------------
class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& rect) : tagRECT(rect) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// ---- Command targets -----------------------------------------------------------------------
class CCmdTarget : public CObject {
 public:
  // Routes a command (WM_COMMAND with its notification code) through the message maps of this
  // class and its bases; TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

// ---- Device contexts -----------------------------------------------------------------------
class CDC : public CObject {
 public:
  HDC m_hDC = NULL;
  HDC GetSafeHdc() const { return m_hDC; }
  // Draws the icon with its top-left corner at (x, y) when the window is being painted.
  BOOL DrawIcon(int x, int y, HICON icon);

 protected:
  CWnd* m_pWnd = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
};

// ---- Windows -------------------------------------------------------------------------------
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = NULL;
  HWND GetSafeHwnd() const { return m_hWnd; }
  static CWnd* PASCAL FromHandle(HWND hWnd);

  // Text and state
  void SetWindowText(LPCTSTR text);
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  BOOL EnableWindow(BOOL enable = TRUE);  // nonzero when the window was disabled before
  BOOL IsWindowEnabled() const;
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;

  // Showing
  BOOL ShowWindow(int command);
  BOOL IsIconic() const;
  BOOL IsWindowVisible() const;
  void GetClientRect(LPRECT rect) const;
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();

  // Children
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return m_nID; }
  void SetDlgItemText(int id, LPCTSTR text);

  // Messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default();

 public:
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg HCURSOR OnQueryDragIcon();

 private:
  friend class CDialog;
  friend class mfc::NativeDialog;
  friend class mfc::DialogDriver;
  friend class CDC;
  void NotifyNative();

  CWnd* m_pOwnerDialog = nullptr;  // the dialog a control belongs to
  const afxres::DialogControl* m_pResource = nullptr;  // a control's template entry
  int m_nID = 0;
  CString m_strText;
  BOOL m_bEnabled = TRUE;
  BOOL m_bIconic = FALSE;
  BOOL m_bVisible = FALSE;
  HICON m_hIconBig = NULL;
  HICON m_hIconSmall = NULL;
  CRect m_rectClient;
  UINT m_nCurrentMessage = 0;
  WPARAM m_currentWParam = 0;
  LPARAM m_currentLParam = 0;

 protected:
  mfc::NativeDialog* m_pNative = nullptr;  // the window on screen, for a top-level window
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  ~CDialog() override;

  // Shows the dialog and returns the result given to EndDialog once it has ended (IDCANCEL
  // when it is closed, -1 when its template does not exist).
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual BOOL OnInitDialog();

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  friend class CWnd;
  friend class mfc::NativeDialog;
  friend class mfc::DialogDriver;
  void CreateControls(const afxres::DialogTemplate& resource);
  void DestroyControls();

  CWnd** m_controls = nullptr;
  int m_nControls = 0;
  int m_nModalResult = -1;
  BOOL m_bModalEnded = FALSE;
};

// ---- Application ---------------------------------------------------------------------------
class CWinThread : public CCmdTarget {
 public:
  CWnd* m_pMainWnd = nullptr;
  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  virtual int ExitInstance();
};

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCTSTR appName = NULL);
  ~CWinApp() override;

  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadIcon(LPCTSTR resourceName) const;
  // Three-dimensional controls are the only look here.
  BOOL Enable3dControls() { return TRUE; }
  BOOL Enable3dControlsStatic() { return TRUE; }

  afx_msg void OnHelp();  // no help files on this system: does nothing

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  HINSTANCE m_hInstance = NULL;

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  CString m_strAppName;
};

CWinApp* AFXAPI AfxGetApp();
CWnd* AFXAPI AfxGetMainWnd();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
int AFXAPI AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT nIDHelp = 0);
// The framework's program entry: runs InitInstance of the one application object, then Run
// when it answers TRUE, and returns the exit code.
int AFXAPI AfxWinMain();
