// What the launcher finds installed: the registry values of the game and of GameSpy Arcade,
// and the files in its current folder. Probes report nothing; they only set their flags.
#include "InstallPaths.h"
#include "LauncherDlg.h"
#include "Registry.h"

namespace {

const char kOptionsFile[] = "options.mev";
const DWORD kPlayedOnceValue = 1;

}  // namespace

void CLauncherDlg::ReadExePath() {
  m_bInstalled = FALSE;
  m_strExeDir.Empty();
  // A stale root would point the installer command at an old folder.
  m_strRootDir.Empty();
  CString exeDir;
  // An empty folder would start programs from the root of the current drive.
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, kProductKey, "ExePath", exeDir) || exeDir.IsEmpty()) return;
  m_bInstalled = TRUE;
  m_strExeDir = exeDir;
  m_strRootDir = InstallRootOf(exeDir);
}

void CLauncherDlg::ReadPlayedOnce() {
  m_bPlayedOnce = FALSE;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD value = 0;  // zeroed: a shorter value must not leave old bytes in it
  DWORD type = REG_NONE;
  DWORD size = sizeof value;
  LONG result = RegQueryValueExA(key, "PlayedOnce", NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  m_bPlayedOnce = result == ERROR_SUCCESS && type == REG_DWORD && size != 0 && value != 0;
}

void CLauncherDlg::WritePlayedOnce() {
  HKEY key;
  // The key is the installer's; it is only opened, never created, and a refusal (a user who
  // may not write the machine's settings) is no reason to keep the game from starting.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  DWORD value = kPlayedOnceValue;
  RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void CLauncherDlg::CheckArcadeInstalled() {
  m_bArcadeInstalled = FALSE;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kArcadeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  RegCloseKey(key);
  m_bArcadeInstalled = TRUE;
}

void CLauncherDlg::CheckOptionsFile() {
  m_bOptionsFound = FALSE;
  CFile options;
  if (!options.Open(kOptionsFile, CFile::modeRead)) return;
  options.Close();
  m_bOptionsFound = TRUE;
}
