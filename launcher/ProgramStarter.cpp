// Starting other programs as separate processes, optionally waiting for them to end.
#include "LauncherDlg.h"

namespace {

const char kFileNotFound[] = "File not found";

}  // namespace

BOOL CLauncherDlg::RunProgram(const CString& commandLine, const CString& workDir, BOOL wait) {
  if (commandLine.IsEmpty()) {
    AfxMessageBox(kFileNotFound, MB_OK);
    return FALSE;
  }

  STARTUPINFOA startupInfo = {};
  startupInfo.cb = sizeof startupInfo;
  PROCESS_INFORMATION processInfo = {};

  if (wait) ShowWindow(SW_MINIMIZE);

  // CreateProcessA may write into the command line; it gets its own copy.
  CString line = commandLine;
  BOOL started = CreateProcessA(NULL, line.GetBuffer(line.GetLength()), NULL, NULL, FALSE, 0, NULL,
                                workDir.IsEmpty() ? NULL : static_cast<LPCSTR>(workDir), &startupInfo, &processInfo);
  line.ReleaseBuffer();

  if (!started) {
    if (wait) ShowWindow(SW_RESTORE);
    AfxMessageBox(kFileNotFound, MB_OK);
    return FALSE;
  }

  if (wait) WaitForSingleObject(processInfo.hProcess, INFINITE);
  // Both handles are the launcher's to close, whether or not it waited.
  CloseHandle(processInfo.hProcess);
  CloseHandle(processInfo.hThread);
  if (wait) ShowWindow(SW_RESTORE);
  return TRUE;
}
