/*
 * Runs the launcher dialog: start-up picks a language, probes the installation and enables buttons
 * to match, and clicks then start programs or open the web site. The probes leave their findings
 * in member flags and folders, and UpdateButtons turns those flags into button states without
 * probing anything itself. A handler whose program may have changed the installation therefore
 * waits for it, repeats the matching probe and calls UpdateButtons. Handlers that hand over to the
 * game, the arcade or the uninstaller do not wait for that program and end the dialog.
 */
#include "LauncherDlg.h"

#include "Captions.h"
#include "InstallPaths.h"
#include "Registry.h"
#include "WebAddress.h"

namespace {

const char kGameProgram[] = "tarn.exe";
const char kProfilerProgram[] = "tarnsetup.exe";
const char kSetupProgram[] = "setup.exe";
const char kLobbyRegistrar[] = "lobbyreg.exe";
const char kArcadeInstaller[] = "ArcadeInstallKETTLE111b.exe";
const char kArcadeProgram[] = "Zizav.exe";
const char kArcadeArguments[] = "+svc tarnquay";
const char kNotepad[] = "%WINDIR%\\NOTEPAD.EXE";
const DWORD kExpandedPathSize = 1000;

}  // namespace

CLauncherDlg::CLauncherDlg(CWnd* pParent) : CDialog(CLauncherDlg::IDD, pParent) {
  m_bInstalled = FALSE;
  m_bArcadeInstalled = FALSE;
  m_bOptionsFound = FALSE;
  m_bPlayedOnce = FALSE;
  m_nLanguage = 0;
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CLauncherDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CLauncherDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_SETUP, CLauncherDlg::OnSetup)
ON_BN_CLICKED(IDC_PLAY, CLauncherDlg::OnPlay)
ON_BN_CLICKED(IDC_README, CLauncherDlg::OnReadme)
ON_BN_CLICKED(IDC_PROFILER, CLauncherDlg::OnProfiler)
ON_BN_CLICKED(IDC_UNINSTALL, CLauncherDlg::OnUninstall)
ON_BN_CLICKED(IDC_WEBSITE, CLauncherDlg::OnWebSite)
ON_BN_CLICKED(IDC_EXIT, CLauncherDlg::OnExit)
ON_BN_CLICKED(IDC_INSTALL_ARCADE, CLauncherDlg::OnInstallArcade)
ON_BN_CLICKED(IDC_LAUNCH_ARCADE, CLauncherDlg::OnLaunchArcade)
END_MESSAGE_MAP()

BOOL CLauncherDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // ApplyCaptions looks up its texts by m_nLanguage, so the language must be settled first.
  DetectLanguage();
  ApplyCaptions();

  // The probes must all run before UpdateButtons, which sees only the flags they leave behind.
  ReadExePath();
  CheckArcadeInstalled();
  ReadPlayedOnce();
  CheckOptionsFile();
  UpdateButtons();
  return TRUE;
}

// The lowest index whose file opens wins: if name 0 fails and name 1 opens, the result is 1 and
// later names are not tried. With no match row 0 stays selected, so the captions still have a
// valid row.
BOOL CLauncherDlg::DetectLanguage() {
  m_nLanguage = 0;
  for (int language = 0; language < kLanguageCount; ++language) {
    CFile readme;
    if (readme.Open(g_readmeNames[language], CFile::modeRead)) {
      readme.Close();
      m_nLanguage = language;
      return TRUE;
    }
  }
  return FALSE;
}

void CLauncherDlg::ApplyCaptions() {
  // The index found through g_readmeNames selects the row here, so both tables must list the
  // languages in the same order.
  const char* const* captions = g_captions[m_nLanguage];
  SetWindowText(captions[kCaptionTitle]);
  GetDlgItem(IDC_PLAY)->SetWindowText(captions[kCaptionPlay]);
  GetDlgItem(IDC_PROFILER)->SetWindowText(captions[kCaptionProfiler]);
  GetDlgItem(IDC_EXIT)->SetWindowText(captions[kCaptionExit]);
  GetDlgItem(IDC_INSTALL_ARCADE)->SetWindowText(captions[kCaptionInstallArcade]);
  GetDlgItem(IDC_LAUNCH_ARCADE)->SetWindowText(captions[kCaptionLaunchArcade]);
}

// Example: installed but without the options file, Profiler is enabled and Play is not; OnProfiler
// checks for the file again once its tool has ended, which can enable Play.
void CLauncherDlg::UpdateButtons() {
  GetDlgItem(IDC_PLAY)->EnableWindow(m_bInstalled && m_bOptionsFound);
  GetDlgItem(IDC_PROFILER)->EnableWindow(m_bInstalled);
  GetDlgItem(IDC_EXIT)->EnableWindow(TRUE);
  GetDlgItem(IDC_INSTALL_ARCADE)->EnableWindow(m_bInstalled);
  GetDlgItem(IDC_LAUNCH_ARCADE)->EnableWindow(m_bInstalled && m_bArcadeInstalled && m_bPlayedOnce);
}

void CLauncherDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // The added 1 rounds an odd margin up: a width of 37 with a 32 pixel icon gives (37 - 32 + 1)
    // / 2 = 3.
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CLauncherDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

CString CLauncherDlg::FileInExeDir(const char* fileName) const {
  // Joining an empty folder would give "\tarn.exe", a path from the root of the current drive.
  if (m_strExeDir.IsEmpty()) return CString();
  return m_strExeDir + "\\" + fileName;
}

CString CLauncherDlg::ExeDirAsWorkDir() const { return m_strExeDir.IsEmpty() ? CString() : m_strExeDir + "\\"; }

void CLauncherDlg::OnSetup() {
  // The setup program lies beside the launcher and is run as named.
  RunProgram(kSetupProgram, CString(), TRUE);
  // RunProgram has waited for setup to end, so a path it stored can be read now.
  ReadExePath();
  UpdateButtons();
}

void CLauncherDlg::OnPlay() {
  WritePlayedOnce();
  RunProgram(ProgramCommandLine(FileInExeDir(kGameProgram)), ExeDirAsWorkDir(), FALSE);
  EndDialog(IDOK);
}

void CLauncherDlg::OnReadme() {
  char notepad[kExpandedPathSize];
  // The returned count includes the closing zero: 1000 still fits the buffer, 1001 means it was
  // too small, and 0 means failure.
  DWORD length = ExpandEnvironmentStringsA(kNotepad, notepad, kExpandedPathSize);
  // Left empty when a check below fails, which makes RunProgram show its message instead of
  // starting anything.
  CString commandLine;
  // A failed or truncated expansion leaves no usable path: nothing is started then.
  if (length != 0 && length <= kExpandedPathSize && !m_strExeDir.IsEmpty())
    commandLine = ProgramCommandLine(notepad, FileInExeDir(g_readmeNames[m_nLanguage]));
  RunProgram(commandLine, CString(), TRUE);
}

void CLauncherDlg::OnProfiler() {
  RunProgram(ProgramCommandLine(FileInExeDir(kProfilerProgram)), ExeDirAsWorkDir(), TRUE);
  CheckOptionsFile();
  UpdateButtons();
}

void CLauncherDlg::OnUninstall() {
  CString commandLine;
  // Without a stored command line the dialog simply stays open.
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, kProductKey, "Uninstall", commandLine)) return;
  // The stored command line is the uninstaller's own, quoting included: run as it stands.
  RunProgram(commandLine, CString(), FALSE);
  EndDialog(IDOK);
}

void CLauncherDlg::OnWebSite() {
  CString address = LauncherWebAddress();
  if (address.IsEmpty()) return;
  ShellExecuteA(NULL, "open", address, NULL, NULL, SW_SHOWNORMAL);
}

void CLauncherDlg::OnExit() { EndDialog(IDOK); }

void CLauncherDlg::OnInstallArcade() {
  RunProgram(ProgramCommandLine(FileInRoot(m_strRootDir, kArcadeInstaller)), CString(), TRUE);
  CheckArcadeInstalled();
  UpdateButtons();
}

void CLauncherDlg::OnLaunchArcade() {
  // Waits, so the registrar has ended before the arcade starts; its result does not stop the steps
  // below.
  RunProgram(ProgramCommandLine(FileInExeDir(kLobbyRegistrar)), ExeDirAsWorkDir(), TRUE);

  CString arcadeDir;
  // With no folder to start from, the dialog stays open.
  if (!ReadRegistryText(HKEY_CURRENT_USER, kArcadeKey, "InstDir", arcadeDir) || arcadeDir.IsEmpty()) return;
  CString arcadeProgram = arcadeDir + "\\" + kArcadeProgram;
  RunProgram(ProgramCommandLine(arcadeProgram, kArcadeArguments), arcadeDir, FALSE);
  EndDialog(IDOK);
}
