/*
 * Keeps one process-wide registry of file types and type groups; the registry owns them and hands
 * out raw pointers. Types and groups can be added only after gpBuildFileTypes has made the
 * standard table, and only inside an open batch. A batch is opened by begin() and closed by end()
 * with the same token. rollback then drops whatever the latest closed batch added. Each added type
 * gets a group of its own that holds just that type. Standard types and groups are reached by
 * index, and missing input falls back to type or group 0. gpFreeFileTypes empties everything so
 * that a new build can follow.
 */
#include "GPFileTypes.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "GPSystemEntry.h"

namespace {

// (A static object: the C runtime destroys it at exit, its entries through their virtual destructors.)
struct Registry {
  Registry() = default;
  GP_EXIT_ENTRY ~Registry();
  // Entries live on the heap behind unique_ptr, so a pointer handed out stays valid when the
  // vector grows; it lasts until rollback or gpFreeFileTypes pops its element.
  std::vector<std::unique_ptr<FileTypeEntry>> types;   // in order of creation
  std::vector<std::unique_ptr<FileTypeGroup>> groups;  // in order of creation (own groups included)
  bool open = false;
  // Sizes taken at begin(); end() closes the batch only for a token carrying these same counts.
  int32_t openTypeCount = 0;  // counts when the open batch began
  int32_t openGroupCount = 0;
  // The latest batch is nextSequence - 1, the only sequence end() and rollback() accept.
  int32_t nextSequence = 0;
  bool built = false;          // the standard table exists
  FileTypeToken libraryToken;  // the batch of the standard table
  // Filled in kTypes order by gpBuildFileTypes; null before the build and after gpFreeFileTypes.
  FileTypeEntry* standardTypes[kStandardFileTypes] = {};
  FileTypeGroup* standardGroups[kStandardFileTypeGroups] = {};
};

Registry::~Registry() = default;

Registry& registry() {
  static Registry r;
  return r;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// Lengths must match first, then bytes are compared through tolower on unsigned char: "WAV"
// matches "wav", "wa" does not.
bool sameTextNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

FileTypeGroup::FileTypeGroup(const char* singular, const char* plural)
    : singular_(orEmpty(singular)), plural_(orEmpty(plural)) {}

void FileTypeGroup::add(FileTypeEntry* entry) {
  if (entry) members_.push_back(entry);
}

// Null members and zero codes are skipped, zero meaning no code; the standard types are added with
// a null code, so their groups yield an empty list.
std::vector<uint32_t> FileTypeGroup::codes() const {
  std::vector<uint32_t> out;
  for (const FileTypeEntry* member : members_)
    if (member && member->code() != 0) out.push_back(member->code());
  return out;
}

// Packs exactly four characters, first one highest: "ABCD" gives 0x41424344. A null text or any
// other length gives 0.
uint32_t gpFileTypeCode(const char* code) {
  if (!code || std::strlen(code) != 4) return 0;
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word = (word << 8) | static_cast<unsigned char>(code[i]);
  return word;
}

FileTypeEntry::FileTypeEntry(const char* singular, const char* plural, const char* extension)
    : singular_(orEmpty(singular)), plural_(orEmpty(plural)) {
  addExtension(extension);
}

void FileTypeEntry::addExtension(const char* extension) {
  if (extension) extensions_.push_back(extension);
}

// While a batch is open, this returns a default-constructed token and opens nothing. Otherwise it
// records the current sizes, which rollback cuts back to, and takes the next sequence number.
FileTypeToken FileTypeRegistry::begin() {
  Registry& r = registry();
  if (r.open) return FileTypeToken();
  r.open = true;
  r.openTypeCount = int32_t(r.types.size());
  r.openGroupCount = int32_t(r.groups.size());
  FileTypeToken token;
  token.sequence = r.nextSequence++;
  token.typeCount = r.openTypeCount;
  token.groupCount = r.openGroupCount;
  return token;
}

// A stale, default or altered token leaves the batch open.
void FileTypeRegistry::end(const FileTypeToken& token) {
  Registry& r = registry();
  if (r.open && token.isValid() && token.sequence == r.nextSequence - 1 && token.typeCount == r.openTypeCount &&
      token.groupCount == r.openGroupCount)
    r.open = false;
}

bool FileTypeRegistry::isOpen() { return registry().open; }

// Returns null before the build or outside a batch. The new type becomes the first member of a
// group named like it, so ownGroup() lists it even if no other group takes it.
FileTypeEntry* FileTypeRegistry::addType(const char* singular, const char* plural, const char* extension,
                                         const char* code) {
  Registry& r = registry();
  if (!r.built || !r.open) return nullptr;
  r.types.push_back(std::make_unique<FileTypeEntry>(singular, plural, extension));
  FileTypeEntry* entry = r.types.back().get();
  entry->code_ = gpFileTypeCode(code);
  r.groups.push_back(std::make_unique<FileTypeGroup>(singular, plural));
  FileTypeGroup* own = r.groups.back().get();
  entry->ownGroup_ = own;
  own->add(entry);
  return entry;
}

FileTypeGroup* FileTypeRegistry::addGroup(const char* singular, const char* plural) {
  Registry& r = registry();
  if (!r.built || !r.open) return nullptr;
  r.groups.push_back(std::make_unique<FileTypeGroup>(singular, plural));
  return r.groups.back().get();
}

// Acts only once the batch is ended and only for the latest sequence. For example, a batch begun
// at 12 types and 16 groups that added 2 types (and their 2 own groups) is popped back to 12 and
// 16. A second call finds equal sizes and pops nothing.
void FileTypeRegistry::rollback(const FileTypeToken& token) {
  Registry& r = registry();
  if (!token.isValid() || r.open || token.sequence != r.nextSequence - 1) return;
  if (token.typeCount < 0 || token.groupCount < 0 || size_t(token.typeCount) > r.types.size() ||
      size_t(token.groupCount) > r.groups.size())
    return;  // the lists were already shortened below this batch
  while (r.groups.size() > size_t(token.groupCount)) r.groups.pop_back();
  while (r.types.size() > size_t(token.typeCount)) r.types.pop_back();
}

int FileTypeRegistry::typeCount() { return int(registry().types.size()); }

int FileTypeRegistry::groupCount() { return int(registry().groups.size()); }

// Indexes all types: the standard table first, in kTypes order, then later batches in order of
// creation. An index out of range gives null.
FileTypeEntry* FileTypeRegistry::typeAt(int index) {
  Registry& r = registry();
  return index >= 0 && size_t(index) < r.types.size() ? r.types[size_t(index)].get() : nullptr;
}

FileTypeGroup* FileTypeRegistry::groupAt(int index) {
  Registry& r = registry();
  return index >= 0 && size_t(index) < r.groups.size() ? r.groups[size_t(index)].get() : nullptr;
}

// A null entry becomes standard type 0.
FileTypeRef::FileTypeRef(FileTypeEntry* entry) : entry_(gpFileTypeOrDefault(entry)) {}

// Valid only for 0 to kStandardFileTypes - 1, and only after the build.
FileTypeEntry* gpFileType(int index) {
  Registry& r = registry();
  if (!r.built || index < 0 || index >= kStandardFileTypes) return nullptr;
  return r.standardTypes[index];
}

bool gpFileType(FileTypeRef& out, int index) {
  FileTypeEntry* entry = gpFileType(index);
  if (!entry) return false;
  out = FileTypeRef(entry);
  return true;
}

FileTypeGroup* gpFileTypeGroup(int index) {
  Registry& r = registry();
  if (!r.built || index < 0 || index >= kStandardFileTypeGroups) return nullptr;
  return r.standardGroups[index];
}

FileTypeEntry* gpFileTypeOrDefault(FileTypeEntry* entry) { return entry ? entry : gpFileType(0); }

FileTypeGroup* gpFileTypeGroupOrDefault(FileTypeGroup* group) { return group ? group : gpFileTypeGroup(0); }

// The group is optional, since the entry already has its own group; when addType refuses, the
// group is left untouched.
FileTypeEntry* gpRegisterFileType(const char* singular, const char* plural, const char* extension, const char* code,
                                  FileTypeGroup* group) {
  FileTypeEntry* entry = FileTypeRegistry::addType(singular, plural, extension, code);
  if (entry && group) group->add(entry);
  return entry;
}

// Compares the whole extension without case, so ".wav" does not match "wav". A second match, even
// within the same type, gives null: "*" matches Unknown, Directory and Volume. No match, including
// a null extension, gives type 0; "AIFF" gives type 4.
FileTypeEntry* gpFileTypeForExtension(const char* extension) {
  if (!extension) extension = "";
  Registry& r = registry();
  FileTypeEntry* found = nullptr;
  for (const auto& type : r.types) {
    for (const std::string& known : type->extensions()) {
      if (sameTextNoCase(known, extension)) {
        if (found) return nullptr;  // ambiguous
        found = type.get();
      }
    }
  }
  return found ? found : gpFileType(0);
}

// Later calls return true and change nothing. built is set before begin() so that addType accepts
// the table's entries.
bool gpBuildFileTypes() {
  Registry& r = registry();
  if (r.built) return true;
  r.built = true;
  r.libraryToken = FileTypeRegistry::begin();

  static const char* const kTypes[kStandardFileTypes][3] = {
      {"Unknown", "All Files", "*"},
      {"Directory", "Directories", "*"},
      {"Volume", "Volumes", "*"},
      {"WAV File", "WAV Files", "wav"},
      {"AIFF File", "AIFF Files", "aif"},
      {"SD2 File", "SD2 Files", "sd2"},
      {"MIDI File", "MIDI Files", "mid"},
      {"Executable File", "Executable Files", "exe"},
      {"Dynamic Link Library", "Dynamic Link Libraries", "dll"},
      {"GIF File", "GIF Files", "gif"},
      {"Bitmap File", "Bitmap Files", "bmp"},
      {"Picture File", "Picture Files", "pic"},
  };
  // Each addType also makes that type's own group, so groups 0 to 11 are the twelve types' own
  // groups before the named ones.
  for (int i = 0; i < kStandardFileTypes; ++i)
    r.standardTypes[i] = FileTypeRegistry::addType(kTypes[i][0], kTypes[i][1], kTypes[i][2], nullptr);
  // Both extensions of a type map back to it: "aif" and "aiff" to index 4, "exe" and "com" to
  // index 7.
  r.standardTypes[4]->addExtension("aiff");
  r.standardTypes[7]->addExtension("com");

  // Standard group 0 is Unknown's own group. Groups 1 to 4 are added here; Sample and Bitmap start
  // with no members.
  r.standardGroups[0] = r.standardTypes[0]->ownGroup();
  r.standardGroups[1] = FileTypeRegistry::addGroup("Audio File", "Audio Files");
  r.standardGroups[1]->add(r.standardTypes[3]);
  r.standardGroups[1]->add(r.standardTypes[4]);
  r.standardGroups[2] = FileTypeRegistry::addGroup("Sample File", "Sample Files");
  r.standardGroups[3] = FileTypeRegistry::addGroup("Bitmap File", "Bitmap Files");
  r.standardGroups[4] = FileTypeRegistry::addGroup("Midi Sequence", "Midi Sequences");
  r.standardGroups[4]->add(r.standardTypes[6]);

  // Closes the table's batch, so later registrations must begin a batch of their own.
  FileTypeRegistry::end(r.libraryToken);
  return true;
}

// Every pointer handed out becomes invalid here. nextSequence keeps counting, so no older token
// matches a later batch.
void gpFreeFileTypes() {
  Registry& r = registry();
  if (!r.built) return;
  // Everything registered after the standard table goes with it, whatever batches are left.
  r.groups.clear();
  // shrink_to_fit also gives back the vectors' storage.
  r.groups.shrink_to_fit();
  r.types.clear();
  r.types.shrink_to_fit();
  // Cleared so that the next build's begin() succeeds even if a batch was left open.
  r.open = false;
  r.libraryToken = FileTypeToken();
  for (auto& t : r.standardTypes) t = nullptr;
  for (auto& g : r.standardGroups) g = nullptr;
  r.built = false;
}
