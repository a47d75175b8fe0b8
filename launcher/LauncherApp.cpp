#include "LauncherApp.h"

#include "LauncherDlg.h"

namespace {

// The game creates this mutex while it runs; the launcher only looks for it.
const char kGameMutexName[] = "MutexKettle";

}  // namespace

BEGIN_MESSAGE_MAP(CLauncherApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CLauncherApp::CLauncherApp() {}

// The one application object.
CLauncherApp theApp;

BOOL IsGameRunning() {
  // SYNCHRONIZE is the least access there is: a mutex made by another user's logon or by an
  // elevated program refuses more, and an access denial still means the mutex exists.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kGameMutexName);
  if (mutex) {
    CloseHandle(mutex);
    return TRUE;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

BOOL CLauncherApp::InitInstance() {
  if (IsGameRunning()) return FALSE;

  AfxEnableControlContainer();
  Enable3dControls();

  CLauncherDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = NULL;
  return FALSE;
}
