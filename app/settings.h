// The shell's small shared rules: path helpers, the absolute-path test of path settings, the one
// name rule for everything that becomes a file name (workspaces, themes), the workspace files and
// the checks of layout text. No GUI types here, so every rule is tested headless; the Editor's
// settings sections that use them, and the layout file's reading and writing, are in settings.cpp.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// ---- Paths. Linux paths are bytes; the program keeps them as UTF-8 text from end to end.

// UTF-8 text to a file-system path, and back.
std::filesystem::path fsPath(const std::string& utf8);
std::string toUtf8(const std::filesystem::path& path);
// The same pair under the names the workspace, settings and theme code use.
inline std::filesystem::path pathU8(const std::string& utf8) { return fsPath(utf8); }
inline std::string strU8(const std::filesystem::path& path) { return toUtf8(path); }
// The path in the platform's own separators: on Linux the forward slash already is one, so the
// text comes back unchanged.
std::string nativePath(const std::string& utf8);
// The last component of a path, as every message names a file ("" for "" or a trailing slash).
std::string fileName(const std::string& utf8);
// The path with its last extension replaced by ext (dot included); one is added when it has none.
std::string replaceExtension(const std::string& utf8, const std::string& ext);
// The parent folder of a path ("" when it has none).
std::string parentFolder(const std::string& utf8);
// True when the path names an existing file-system entry; errors count as "no".
bool pathExists(const std::string& utf8);

// ---- Rules for text read from the layout file.

// The absolute-path test of every path setting: at least 3 bytes, no control bytes, well-built
// UTF-8, and absolute as a drive path ("C:/", "C:\"), a root path ("/...") or a network path
// ("\\..."). A value that fails keeps the setting's old value.
bool plausiblePath(const std::string& text);
// The text without leading and trailing white space.
std::string trimmed(const char* text);
// The one rule for names that become file names: 1 to 60 bytes after trimming, none of
// \ / : * ? " < > | and no control byte, not ending in a full stop. False with the reason.
bool validWorkspaceName(const std::string& name, std::string& reason);

// ---- Workspace files: "<name>.ini" in the "workspaces" folder beside the layout file.

// The folder of the workspace files for the layout file's folder (Editor::settingsDir).
std::string workspacesFolder(const std::string& settingsDir);
// The names of the ".ini" files in the folder (extension in any case, regular files only),
// sorted without regard to case, shorter first when one begins the other.
std::vector<std::string> listWorkspaceNames(const std::string& folder);
// The layout text without the "[Pixaroo][Settings]" section: the program's own settings never
// travel with a workspace. Every kept line ends with a line feed.
std::string stripSettingsSection(const std::string& layoutText);

// ---- Layout text on its way into the GUI library.

// The GUI library's readers trust what they read: a "[Table]" section makes room for as many
// columns as its name says, and every section is looked up among all earlier ones of its type.
constexpr int kMaxLibrarySections = 1024;  // "[Window]" or "[Table]" sections read from one text
// Layout files and workspaces are a few kilobytes; anything near this is not one.
constexpr unsigned long long kLayoutFileLimit = 16ull * 1024 * 1024;

// The text a layout file or (with forWorkspace) a workspace may hand to the GUI library: a
// "[Table]" section whose name gives no column count from 1 to the library's limit of a table
// (512) is dropped, and so is every "[Window]" or "[Table]" section past kMaxLibrarySections of
// its type. A workspace keeps only the sections a workspace holds: windows, tables, the dock tree
// and "[Pixaroo][Panels]". The result is split into lines as the library splits them (at line
// feeds and carriage returns), each cut at a NUL byte and ended by a line feed, without empty or
// comment lines: the library reads exactly what was checked.
std::string checkedLayoutText(const std::string& text, bool forWorkspace);

// ---- The layout file ("pixaroon_layout.ini" in platform::settingsFolder). The program reads and
// writes it itself (the GUI library's IniFilename stays null): the library would truncate the
// file before writing it, and would read it without the checks above.

// Reads the file into the GUI library once the Editor has registered its sections, before the
// first frame. A missing or empty file is a first start; one that cannot be read is logged and
// the defaults stay.
void loadLayoutFile(const std::string& path);
// Writes the GUI library's layout text (with the program's sections) all or nothing; on failure
// the file keeps its old content and the run log says so.
bool saveLayoutFile(const std::string& path);
// Saves when the GUI library asks for it: io.WantSaveIniSettings, set io.IniSavingRate seconds
// after a change. Called once per frame.
void autosaveLayoutFile(const std::string& path);

// ---- Shell folders and the Settings window's checks.

// Opens a folder in the desktop's file manager (nothing is reported when that fails).
void openFolderInShell(const std::string& path);
// The warning of the cc65 tool check for a folder: which of ca65 and ld65 (with or without
// ".exe") it lacks, or "" when it has both.
std::string cc65ToolWarning(const std::string& folder);
// The AI provider names; index = the "AiProvider" setting.
extern const char* const kAiProviderNames[3];
