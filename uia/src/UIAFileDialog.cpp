// The file and folder dialogs.
#include "UIAFileDialog.h"
#include "GPSystemEntry.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "GPFileDialogs.h"
#include "GPWindowPlace.h"
#include "UIAModule.h"
#include "UIAWindow.h"

namespace {

constexpr size_t kPathBuffer = 261;  // MAX_PATH and its terminator

// True only for the exact group that gpFileTypeGroup(0) answers; a null group never matches, so a
// null preferredType never selects the all-files row.
bool isAllFiles(const FileTypeGroup* group) { return group && group == gpFileTypeGroup(0); }

// The extensions of a row: a group's members that carry a code (all members for the all-files type).
std::vector<std::string> extensionsOf(const FileTypeGroup* group, bool everyMember) {
  // Each member's extensions are appended in member order, and null members are skipped, so the
  // row's pattern starts with the first extension of its first qualifying member.
  std::vector<std::string> out;
  for (const FileTypeEntry* member : group->members())
    if (member && (everyMember || member->code() != 0))
      for (const std::string& extension : member->extensions()) out.push_back(extension);
  return out;
}

// Browse-dialog callback: once the dialog reports BFFM_INITIALIZED it is sent the string in data
// as its selection, TRUE marking it as a path; every other message is ignored and answers 0.
GP_SYSTEM_ENTRY int CALLBACK folderCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

// An entry joins the list through its own group, so its dialog row is that group; a null entry or
// one without a group adds nothing.
void FileDialog::addFileType(FileTypeEntry* type) {
  if (type && type->ownGroup()) fileTypes.push_back(type->ownGroup());
}

// Duplicates are kept, so a group added twice gives two rows.
void FileDialog::addFileType(FileTypeGroup* group) {
  if (group) fileTypes.push_back(group);
}

// Searches the added groups in order and answers the first member with that code, so a code shared
// by two groups resolves to the earlier group's member; code 0 never matches.
FileTypeEntry* FileDialog::typeOfCode(uint32_t code) const {
  if (code == 0) return nullptr;
  for (const FileTypeGroup* group : fileTypes)
    for (FileTypeEntry* member : group->members())
      if (member && member->code() == code) return member;
  return nullptr;
}

// Rebuilds the rows for one mode and reports through selected the first row that matches
// preferredType or preferredCode, or -1. Open mode lists one row per coded group under its first
// code, then per-code rows only for groups with two or more codes. Save mode lists only per-code
// rows, flagged 1. The all-files row comes last when that group was added. Example: open with
// groups A{1} and B{2,3} gives rows A, B, code 2, code 3.
void FileDialog::buildFilters(int32_t mode, int32_t* selected) {
  filters.clear();
  allFiles = 0;
  int32_t select = -1;
  // Folder dialogs take no rows, and allFiles stays 0.
  if (mode == UIA_FILE_FOLDER) {
    if (selected) *selected = -1;
    return;
  }
  std::vector<FileTypeGroup*> coded;
  for (FileTypeGroup* group : fileTypes) {
    // The all-files group takes no row here, so its row is appended last wherever it sits in
    // fileTypes.
    if (isAllFiles(group)) {
      allFiles = 1;
      continue;
    }
    if (!group->codes().empty()) coded.push_back(group);
  }
  if (mode == UIA_FILE_OPEN) {
    for (FileTypeGroup* group : coded) {
      const uint32_t first = group->codes().front();
      // A group row found here wins over the later per-code rows, because select is set only while
      // it is still negative.
      if (select < 0 && (group == preferredType || (preferredCode != 0 && first == preferredCode)))
        select = static_cast<int32_t>(filters.size());
      filters.push_back({group, first, 0});
    }
  }
  for (FileTypeGroup* group : coded) {
    const std::vector<uint32_t> codes = group->codes();
    // In open mode a group with a single code is shown only by its group row.
    if (mode == UIA_FILE_OPEN && codes.size() < 2) continue;
    for (uint32_t code : codes) {
      if (select < 0 && preferredCode != 0 && code == preferredCode) select = static_cast<int32_t>(filters.size());
      // Per-code rows carry no group; filterText finds their name and extensions through
      // typeOfCode.
      filters.push_back({nullptr, code, static_cast<uint8_t>(mode == UIA_FILE_SAVE ? 1 : 0)});
    }
  }
  if (allFiles) {
    if (select < 0 && isAllFiles(preferredType)) select = static_cast<int32_t>(filters.size());
    filters.push_back({gpFileTypeGroup(0), 0, 0});
  }
  if (selected) *selected = select;
}

// Builds the lpstrFilter text. Each row gives the string "plural (patterns)" and then the pattern
// string, each ending in a NUL. A row with extensions txt and log gives "P (*.txt;*.log)" then
// "*.txt;*.log".
std::string FileDialog::filterText(std::string* defaultExtension) const {
  std::string text;
  if (defaultExtension) defaultExtension->clear();
  for (const FileDialogFilter& row : filters) {
    std::string name;
    std::vector<std::string> extensions;
    if (row.type) {
      name = row.type->plural();
      extensions = extensionsOf(row.type, isAllFiles(row.type));
    } else if (const FileTypeEntry* type = typeOfCode(row.code)) {
      name = type->plural();
      extensions = type->extensions();
    }
    // Rows without extensions give no text, including code rows that no added member resolves.
    if (extensions.empty()) continue;
    std::string pattern;
    for (const std::string& extension : extensions) {
      pattern += (pattern.empty() ? "*." : ";*.") + extension;
      // The default extension is the first extension other than "*" in row order.
      if (defaultExtension && defaultExtension->empty() && extension != "*") *defaultExtension = extension;
    }
    text += name + " (" + pattern + ")";
    text += '\0';
    text += pattern;
    text += '\0';
  }
  // The extra NUL closes the list with a double NUL; empty text stays empty, so lpstrFilter
  // becomes null.
  if (!text.empty()) text += '\0';
  return text;
}

// resultPath is cleared first, so a cancelled dialog or an unknown mode leaves an empty path; an
// unknown mode answers false.
bool FileDialog::run(int32_t mode, Window* owner) {
  resultPath = Path();
  if (mode == UIA_FILE_OPEN || mode == UIA_FILE_SAVE) return runFile(mode, owner);
  if (mode == UIA_FILE_FOLDER) return runFolder(owner);
  return false;
}

bool FileDialog::runFile(int32_t mode, Window* owner) {
  int32_t selected = -1;
  // The selected index feeds nFilterIndex, which counts from 1, so no match (-1) gives 0.
  buildFilters(mode, &selected);
  std::string defaultExtension;
  const std::string filter = filterText(&defaultExtension);

  // The start folder and file; a start path too long for the dialog gives way to the current folder.
  char directory[kPathBuffer] = {};
  char file[kPathBuffer] = {};
  const std::string& start = startPath.fullPath();
  // The start path is used only when its kind is known and it fits the buffer. A file start gives
  // its folder (joinParts) as the initial folder and its name plus extension as the initial file.
  if (startPath.kind() != kPathUnknown && !start.empty() && start.size() < kPathBuffer - 1) {
    std::string folder = startPath.kind() == kPathFile ? startPath.joinParts() : start;
    std::strncpy(directory, folder.c_str(), kPathBuffer - 1);
    if (startPath.kind() == kPathFile) {
      std::string name = startPath.name();
      if (!startPath.extension().empty()) name += "." + startPath.extension();
      std::strncpy(file, name.c_str(), kPathBuffer - 1);
    }
  } else {
    // GetCurrentDirectoryA answers the needed size when the buffer is too small, so a length at or
    // above the limit leaves no initial folder.
    const DWORD length = GetCurrentDirectoryA(kPathBuffer - 1, directory);
    if (length == 0 || length >= kPathBuffer - 1) directory[0] = 0;
  }

  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;  // the structure of this build, whatever its width
  dialog.hwndOwner = owner ? owner->nativeHandle() : nullptr;
  UiaModule* module = uiaModule();
  // Uses the executable's own handle when no module or module instance is set.
  dialog.hInstance = module && module->instance() ? module->instance() : GetModuleHandleA(nullptr);
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(selected + 1);
  dialog.lpstrFile = file;
  // One character is held back, so the terminator written at the last index after the dialog
  // closes always lies inside the buffer.
  dialog.nMaxFile = kPathBuffer - 1;
  dialog.lpstrInitialDir = directory[0] ? directory : nullptr;
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.Flags = mode == UIA_FILE_OPEN ? 0x201804 : 0x200806;
  dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();

  // Cleared before the dialog, so a cancelled dialog leaves no stale preference; a confirmed save
  // sets it again from the chosen row.
  preferredCode = 0;
  BOOL confirmed = FALSE;
  {
    // The system opens the window at its own place; it opens over the owner, as every box does.
    const GPCentreNextDialog centred(dialog.hwndOwner);
    confirmed = mode == UIA_FILE_OPEN ? gpOpenFileDialog(&dialog) : gpSaveFileDialog(&dialog);
  }
  if (!confirmed) return false;
  file[kPathBuffer - 1] = 0;
  resultPath.fromCString(file);
  resultPath.setKind(kPathFile);
  // An open result takes its type from the file itself; only a save consults the chosen row.
  if (mode == UIA_FILE_OPEN) {
    resultPath.detectFileType();
    return true;
  }
  // nFilterIndex counts from 1; an index of 0 maps past the end, so no row is used.
  const size_t row = dialog.nFilterIndex >= 1 ? dialog.nFilterIndex - 1 : filters.size();
  if (row < filters.size()) {
    // The chosen row's code becomes the preference that buildFilters uses on the next run; the
    // all-files row carries code 0 and leaves none.
    preferredCode = filters[row].code;
    if (FileTypeEntry* type = typeOfCode(preferredCode)) {
      resultPath.setFileType(type);
      // A name typed without an extension gets the type's first extension: "notes" with extensions
      // txt and log becomes "notes.txt". The type and kind are set again after fromString.
      if (resultPath.extension().empty() && !type->extensions().empty())
        resultPath.fromString(resultPath.fullPath() + "." + type->extensions().front());
      resultPath.setFileType(type);
      resultPath.setKind(kPathFile);
    }
  }
  return true;
}

// COM is initialised as an apartment for this thread and uninitialised only when that call
// succeeded, so a thread already set to another model is left as it was.
bool FileDialog::runFolder(Window* owner) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IMalloc* allocator = nullptr;
  SHGetMalloc(&allocator);
  char buffer[kPathBuffer] = {};
  const std::string& start = startPath.fullPath();
  // A start path of one character or less gives no initial selection and no callback.
  if (start.size() > 1) {
    std::strncpy(buffer, start.c_str(), kPathBuffer - 1);
    buffer[kPathBuffer - 1] = 0;
  }
  // The display-name buffer is overwritten by the dialog; the selection keeps its own copy.
  char selection[kPathBuffer];
  std::memcpy(selection, buffer, sizeof selection);
  BROWSEINFOA info = {};
  info.hwndOwner = owner ? owner->nativeHandle() : nullptr;
  info.pszDisplayName = buffer;
  info.lpszTitle = title.empty() ? nullptr : title.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  // The callback, and with it the initial selection, is installed only when there is a start
  // folder.
  if (selection[0]) {
    info.lpfn = folderCallback;
    info.lParam = reinterpret_cast<LPARAM>(selection);
  }
  bool chosen = false;
  LPITEMIDLIST item = nullptr;
  {
    const GPCentreNextDialog centred(info.hwndOwner);
    item = SHBrowseForFolderA(&info);
  }
  if (item) {
    // SHGetPathFromIDListA needs a MAX_PATH buffer; an item that has no file-system path answers
    // false and chooses nothing.
    char path[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListA(item, path)) {
      resultPath.fromCString(path);
      resultPath.setKind(kPathDirectory);
      chosen = true;
    }
    // The item list is freed with the shell allocator when SHGetMalloc gave one, else with the COM
    // task allocator.
    if (allocator)
      allocator->Free(item);
    else
      CoTaskMemFree(item);
  }
  if (allocator) allocator->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}
