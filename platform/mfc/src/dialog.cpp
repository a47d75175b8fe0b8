// CDialog: a modal dialog built from its template, with the framework's default commands.
#include "afxresdata.h"
#include "afxwin.h"
#include "native_dialog.h"

// Runs a modal dialog built from a template. DoModal creates the controls and the native dialog,
// sends WM_INITDIALOG, then hands control to the native loop; EndDialog, usually reached through
// OnOK or OnCancel, stores the result and tells the native side to stop. m_bModalEnded and
// m_nModalResult carry that outcome back to DoModal, which tears everything down before returning
// it.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {
  m_nIDHelp = nIDTemplate;
}

CDialog::~CDialog() { DestroyControls(); }

// Enter and Escape end a dialog with IDOK and IDCANCEL; so does the close box (IDCANCEL).
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, CDialog::OnOK)
ON_COMMAND(IDCANCEL, CDialog::OnCancel)
END_MESSAGE_MAP()

void CDialog::CreateControls(const afxres::DialogTemplate& resource) {
  DestroyControls();
  m_controls = new CWnd*[size_t(resource.controlCount)];
  m_nControls = resource.controlCount;
  for (int i = 0; i < resource.controlCount; ++i) {
    const afxres::DialogControl& control = resource.controls[i];
    CWnd* wnd = new CWnd;
    // The object's own address serves as its handle, so it is unique and non-null while the
    // control lives.
    wnd->m_hWnd = reinterpret_cast<HWND>(wnd);
    wnd->m_pOwnerDialog = this;
    wnd->m_nID = control.id;
    // Points into the template's array, which must therefore outlive the control.
    wnd->m_pResource = &control;
    wnd->m_strText = control.text;
    wnd->m_bVisible = TRUE;
    wnd->m_rectClient = afxres::dialogUnitsToPixels(0, 0, control.width, control.height);
    m_controls[i] = wnd;
  }
}

void CDialog::DestroyControls() {
  for (int i = 0; i < m_nControls; ++i) delete m_controls[i];
  delete[] m_controls;
  // Reset so that the destructor, running after DoModal has already cleaned up, finds nothing to
  // delete.
  m_controls = nullptr;
  m_nControls = 0;
}

INT_PTR CDialog::DoModal() {
  const afxres::DialogTemplate* resource = afxres::findDialog(m_nIDTemplate);
  if (!resource) return -1;
  m_hWnd = reinterpret_cast<HWND>(static_cast<CWnd*>(this));
  m_strText = resource->caption;
  m_rectClient = afxres::dialogUnitsToPixels(0, 0, resource->width, resource->height);
  CreateControls(*resource);
  m_bModalEnded = FALSE;
  // Stands as the result if the loop returns without any EndDialog call.
  m_nModalResult = IDCANCEL;
  m_bIconic = FALSE;
  m_bVisible = TRUE;
  std::unique_ptr<mfc::NativeDialog> native = mfc::NativeDialog::create(*this, *resource);
  m_pNative = native.get();
  // OnInitDialog may already call EndDialog; the loop is then skipped and that result returned.
  SendMessage(WM_INITDIALOG);
  if (!m_bModalEnded) m_pNative->runModal();
  m_pNative = nullptr;
  native.reset();
  DestroyControls();
  m_bVisible = FALSE;
  m_hWnd = NULL;
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  // The first result wins: EndDialog(IDOK) followed by EndDialog(IDCANCEL) still yields IDOK.
  if (m_bModalEnded) return;
  m_nModalResult = result;
  m_bModalEnded = TRUE;
  mfc::reportEvent("EndDialog " + std::to_string(result));
  if (m_pNative) m_pNative->endModal();
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  // Message maps and base handling come first; only a WM_CLOSE left unhandled there turns into
  // OnCancel.
  if (CWnd::OnWndMsg(message, wParam, lParam, result)) return TRUE;
  if (message == WM_CLOSE) {
    OnCancel();
    *result = 0;
    return TRUE;
  }
  return FALSE;
}
