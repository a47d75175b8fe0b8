// The launcher's resources in the compiled form the framework stand-in reads; launcher.rc
// holds the same template as a resource script.
#include <afxres.h>
#include <afxresdata.h>

#include "Artwork.h"
#include "resource.h"

namespace {

using afxres::ControlKind;

// In template (and tab) order; positions in dialog units.
const afxres::DialogControl kLauncherControls[] = {
    {ControlKind::PushButton, IDC_PLAY, "Play Game", 15, 220, 105, 15, 0, true},
    {ControlKind::PushButton, IDC_PROFILER, "Profiler", 15, 240, 105, 15, 0, true},
    {ControlKind::PushButton, IDC_INSTALL_ARCADE, "Install GameSpy", 195, 255, 155, 15, 0, true},
    {ControlKind::PushButton, IDC_EXIT, "Exit", 15, 275, 105, 15, 0, true},
    {ControlKind::PushButton, IDC_LAUNCH_ARCADE, "Launch GameSpy", 195, 275, 155, 15, 0, true},
    {ControlKind::Picture, IDC_STATIC, "", 10, 10, 347, 194, IDB_BANNER, false},
    {ControlKind::GroupBox, IDC_STATIC, "", 185, 210, 175, 90, 0, false},
    {ControlKind::GroupBox, IDC_STATIC, "", 5, 210, 125, 90, 0, false},
    {ControlKind::Picture, IDC_STATIC, "", 233, 217, 81, 32, IDB_ARCADE_LOGO, false},
    {ControlKind::GroupBox, IDC_STATIC, "", 5, 0, 355, 210, 0, false},
};

const afxres::DialogTemplate kLauncherDialog = {
    IDD_LAUNCHER_DIALOG,
    "Launcher",
    "MS Sans Serif",
    8,
    362,
    306,
    kLauncherControls,
    int(sizeof kLauncherControls / sizeof kLauncherControls[0]),
};

const struct {
  const char* name;
  int id;
} kSymbols[] = {
    {"IDC_SETUP", IDC_SETUP},     {"IDC_PROFILER", IDC_PROFILER},   {"IDC_README", IDC_README},
    {"IDC_WEBSITE", IDC_WEBSITE}, {"IDC_UNINSTALL", IDC_UNINSTALL}, {"IDC_INSTALL_ARCADE", IDC_INSTALL_ARCADE},
    {"IDC_EXIT", IDC_EXIT},       {"IDC_PLAY", IDC_PLAY},           {"IDC_LAUNCH_ARCADE", IDC_LAUNCH_ARCADE},
};

bool RegisterResources() {
  afxres::addDialog(kLauncherDialog);
  afxres::addBitmap(IDB_BANNER, MakeBanner);
  afxres::addBitmap(IDB_ARCADE_LOGO, MakeArcadeLogo);
  // 32 x 32 in 16 and in 256 colours, 16 x 16 in 16 colours; all drawn in full colour here.
  afxres::addIcon(IDR_MAINFRAME, {MakeIcon32, MakeIcon32, MakeIcon16});
  for (const auto& symbol : kSymbols) afxres::addSymbol(symbol.name, symbol.id);
  return true;
}

const bool g_resourcesRegistered = RegisterResources();

}  // namespace
