// The launcher application: tests for a running game, then shows the launcher dialog.
#pragma once

#include "StdAfx.h"

class CLauncherApp : public CWinApp {
 public:
  CLauncherApp();

  // Ends at once, showing nothing, while the game's mutex exists; otherwise runs the dialog.
  // Always FALSE: the program ends when the dialog does, without a message loop.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

// True when another program holds the named mutex "MutexKettle" (the running game).
BOOL IsGameRunning();
