#include "InstallPaths.h"

#include "Captions.h"

namespace {

const char kBinFolder[] = "bin";

bool IsSeparator(TCHAR c) { return c == '\\' || c == '/'; }

}  // namespace

CString InstallRootOf(const CString& exeDir) {
  CString folder = exeDir;
  if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] == '\\') folder = folder.Left(folder.GetLength() - 1);
  const int binLength = int(sizeof kBinFolder) - 1;
  if (folder.GetLength() < binLength || folder.Right(binLength).CompareNoCase(kBinFolder) != 0) return exeDir;
  int cut = folder.GetLength() - binLength;
  // Only a whole last component counts: "...\Cabin" is a folder of its own.
  if (cut > 0 && !IsSeparator(folder[cut - 1])) return exeDir;
  return folder.Left(cut);
}

CString QuotedPath(const CString& path) { return "\"" + path + "\""; }

CString FileInRoot(const CString& root, const CString& fileName) {
  if (root.IsEmpty()) return CString();
  if (IsSeparator(root[root.GetLength() - 1])) return root + fileName;
  return root + "\\" + fileName;
}

CString ProgramCommandLine(const CString& program, const CString& arguments) {
  // A Windows path never holds a quote; one in a Linux path would end the quoted program
  // early and start another program (or hand another file to it): such a path is unusable.
  if (program.IsEmpty() || program.Find('"') >= 0 || arguments.Find('"') >= 0) return CString();
  CString line = QuotedPath(program);
  if (!arguments.IsEmpty()) line += g_argumentSeparator + arguments;
  return line;
}
