// The launcher dialog: the banner, five buttons that follow the state of the installation,
// and the commands that start the game, its profile tool and GameSpy Arcade.
#pragma once

#include "StdAfx.h"
#include "resource.h"

class CLauncherDlg : public CDialog {
 public:
  explicit CLauncherDlg(CWnd* pParent = NULL);

  enum { IDD = IDD_LAUNCHER_DIALOG };

  // Installation probes: each clears its flag first, then sets it from what it finds.
  void ReadExePath();
  void ReadPlayedOnce();
  void WritePlayedOnce();
  void CheckArcadeInstalled();
  void CheckOptionsFile();

  // Starts a command line as a separate process in `workDir` (empty: the launcher's own
  // folder). When `wait` is set the dialog is minimised until the program has ended. Shows
  // "File not found" when the program cannot be started; TRUE when it was started.
  BOOL RunProgram(const CString& commandLine, const CString& workDir, BOOL wait);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Sets m_nLanguage from the first readme file found in the current folder.
  BOOL DetectLanguage();
  void ApplyCaptions();
  void UpdateButtons();

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnSetup();
  afx_msg void OnPlay();
  afx_msg void OnReadme();
  afx_msg void OnProfiler();
  afx_msg void OnUninstall();
  afx_msg void OnWebSite();
  afx_msg void OnExit();
  afx_msg void OnInstallArcade();
  afx_msg void OnLaunchArcade();
  DECLARE_MESSAGE_MAP()

  // The game folder joined with `fileName`, or empty while the folder is unknown.
  CString FileInExeDir(const char* fileName) const;
  CString ExeDirAsWorkDir() const;

  BOOL m_bInstalled;  // the product key's "ExePath" was read
  BOOL m_bArcadeInstalled;  // GameSpy Arcade's key exists for the current user
  BOOL m_bOptionsFound;  // "options.mev" opens in the current folder
  BOOL m_bPlayedOnce;  // the product key's "PlayedOnce" is non-zero
  CString m_strExeDir;  // the game program's folder, as stored
  CString m_strRootDir;  // the install root (see InstallRootOf)
  int m_nLanguage;  // row of g_captions
  HICON m_hIcon;
};
