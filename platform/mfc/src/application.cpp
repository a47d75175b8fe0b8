// CWinApp and the framework's global functions.
#include <unistd.h>

#include <cstring>
#include <map>

#include "afxdisp.h"
#include "afxresdata.h"
#include "afxwin.h"
#include "native_dialog.h"

namespace {

CWinApp* g_application = nullptr;

// The program's file name without folder, as MFC derives m_pszExeName.
CString programName() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "app";
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::map<UINT, HICON>& loadedIcons() {
  static std::map<UINT, HICON>* icons = new std::map<UINT, HICON>;
  return *icons;
}

// The first image of the system icon size, else the first of the group.
const afxres::Image* chosenIconImage(const std::vector<afxres::Image>& images) {
  for (const afxres::Image& image : images)
    if (image.width == GetSystemMetrics(SM_CXICON) || image.width == 32) return &image;
  return images.empty() ? nullptr : &images.front();
}

}  // namespace

int CWinThread::Run() { return ExitInstance(); }
int CWinThread::ExitInstance() { return 0; }

CWinApp::CWinApp(LPCTSTR appName) {
  g_application = this;
  m_strAppName = appName ? CString(appName) : programName();
  m_pszAppName = m_strAppName;
  m_pszExeName = m_pszAppName;
  m_hInstance = GetModuleHandleA(NULL);
}

CWinApp::~CWinApp() {
  if (g_application == this) g_application = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCEA(nIDResource)); }

HICON CWinApp::LoadIcon(LPCTSTR resourceName) const {
  if (!IS_INTRESOURCE(resourceName)) return NULL;
  UINT id = UINT(reinterpret_cast<ULONG_PTR>(resourceName));
  const std::vector<afxres::Image>* images = afxres::findIcon(id);
  const afxres::Image* chosen = images ? chosenIconImage(*images) : nullptr;
  if (!chosen) return NULL;
  // An icon loaded twice is the same handle, as for LoadIcon on Windows.
  HICON& icon = loadedIcons()[id];
  if (!icon)
    icon = CreateIcon(m_hInstance, chosen->width, chosen->height, 1, 32, NULL,
                      reinterpret_cast<const BYTE*>(chosen->argb.data()));
  return icon;
}

void CWinApp::OnHelp() {}

CWinApp* AFXAPI AfxGetApp() { return g_application; }

CWnd* AFXAPI AfxGetMainWnd() { return g_application ? g_application->m_pMainWnd : nullptr; }

HINSTANCE AFXAPI AfxGetInstanceHandle() { return g_application ? g_application->m_hInstance : GetModuleHandleA(NULL); }

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AFXAPI AfxMessageBox(LPCTSTR text, UINT type, UINT) { return mfc::showMessageBox(text ? text : "", type); }

void AFXAPI AfxEnableControlContainer() {}

int AFXAPI AfxWinMain() {
  CWinApp* application = AfxGetApp();
  if (!application) return -1;
  if (!application->InitInstance()) {
    // Nothing more to run: the framework ends the program with ExitInstance's code.
    return application->ExitInstance();
  }
  return application->Run();
}

namespace mfc {

const afxres::Image* iconImage(HICON icon) {
  // Icons come from the program's resources; find the image an icon handle was made from.
  CWinApp* application = AfxGetApp();
  if (!icon || !application) return nullptr;
  for (const auto& [id, handle] : loadedIcons())
    if (handle == icon) {
      const std::vector<afxres::Image>* images = afxres::findIcon(id);
      return images ? chosenIconImage(*images) : nullptr;
    }
  return nullptr;
}

}  // namespace mfc
