// The system's file windows and file titles (comdlg32), loaded on first use rather than as the program
// starts. Under Wine, loading comdlg32 loads comctl32, whose start asks for Wine's desktop: asked for
// before the program's start has brought the desktop up itself (source/app/wineDesktop.h), the desktop
// would be Wine's on-demand one, with a limit of its own that a busy machine outlasts. Both builds load
// the library the same way, through these calls: LoadLibrary once, then typed entry points.
#pragma once

#include <windows.h>

#include <commdlg.h>  // needs the types of windows.h

// GetOpenFileNameA and GetSaveFileNameA: TRUE once the user chose a file. FALSE when the user
// cancelled, the window failed, or comdlg32 (or the call in it) could not be found: that is said in a
// message box (gpMessageBox) with the system's words, and its error is then in GetLastError.
BOOL gpOpenFileDialog(OPENFILENAMEA* dialog);
BOOL gpSaveFileDialog(OPENFILENAMEA* dialog);

// GetFileTitleA: 0 with the title written, a positive size the buffer would need, or a negative
// value on failure (-1 too when comdlg32 or the call in it could not be found).
short gpFileTitle(const char* path, char* title, WORD capacity);
