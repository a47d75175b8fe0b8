// Pure text rules for the folders and command lines the launcher builds; no window needed.
#pragma once

#include "StdAfx.h"

// The install root of a game folder: when its last component is "bin" in any case (one
// trailing backslash ignored), the text up to and including the separator before it; else
// the folder unchanged. "C:\Games\Tarn\bin" gives "C:\Games\Tarn\", "C:\Games\Cabin" stays.
CString InstallRootOf(const CString& exeDir);

// `path` in double quotes, so that a folder with blanks names one program.
CString QuotedPath(const CString& path);

// `root` followed by `fileName`, with a backslash between them unless the root already ends
// in a separator. Empty when the root is empty: a file name alone would be looked for in the
// current folder, which is not where the root points.
CString FileInRoot(const CString& root, const CString& fileName);

// The command line that starts `program` (quoted) with `arguments` after a blank, or empty
// when the program path is empty or either holds a double quote, which no command line can
// carry unambiguously (RunProgram then answers "File not found").
CString ProgramCommandLine(const CString& program, const CString& arguments = CString());
