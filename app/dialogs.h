// Native file dialogs: open one or several files, save a file, pick a folder.
//
// Every request blocks until the user answers and calls its callback before
// it returns; a cancel and a failure to show the dialog both arrive as an
// empty list or an empty text. Paths are UTF-8 in both directions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dialogs {

// One file-type filter: display name and comma-separated extensions without
// dots or spaces ("chr,rle,lz4"). The caller keeps both texts alive for the
// request (string literals in practice).
struct Filter {
    const char* name;
    const char* extensions;
};

void init();      // once at start-up, after the window exists
void shutdown();  // once at exit
void draw();      // per-frame hook; dialogs block, so there is nothing to draw
bool busy();      // true only while a request is inside its dialog
// How many requests were answered so far: the frame after a dialog closes drops the keys typed
// while it was open, which its blocking run left queued for the window.
unsigned long answered();

void requestOpen(const char* title, const std::vector<Filter>& filters, bool multiple,
                 const std::string& defaultPath,
                 std::function<void(const std::vector<std::string>&)> callback);
void requestSave(const char* title, const std::vector<Filter>& filters, const std::string& suggestedPath,
                 std::function<void(const std::string&)> callback);
// The same, telling the callback which filter was chosen when the user saved (index into filters,
// the first unless the user picked another; -1 for "All files"), for saves whose filters are
// formats of one extension.
void requestSaveAs(const char* title, const std::vector<Filter>& filters, const std::string& suggestedPath,
                   std::function<void(const std::string&, int filter)> callback);
void requestFolder(const char* title, const std::string& startFolder,
                   std::function<void(const std::string&)> callback);

// Where a request that names no folder (a bare file name, or none) starts: the folder this
// function gives, asked at each request; an empty function leaves it to the dialog.
void setStartFolder(std::function<std::string()> folder);
// Told the folder of the first path each dialog gives back (the chosen folder itself for a folder
// request), so that a later request can start where the user last went; an empty function tells
// no one.
void setFolderUsed(std::function<void(const std::string&)> used);

// ---- Test seam ---------------------------------------------------------
// A responder answers in place of the real dialog: it receives what the
// dialog would have been given and returns the chosen paths (empty: cancel).
enum class Kind { Open, OpenMultiple, Save, Folder };
struct Request {
    Kind kind = Kind::Open;
    std::string title;
    std::vector<Filter> filters;
    std::string defaultFolder;  // empty: none given
    std::string defaultName;    // save only; empty: none given
    int chosenFilter = 0;       // save only: a responder may pick another filter, as a user can
};
using Responder = std::function<std::vector<std::string>(Request&)>;
void setResponderForTests(Responder responder);  // an empty function restores the real dialogs

// The glob patterns a filter becomes, one per extension, matching any case
// ("chr" gives "*.[cC][hH][rR]"): users' files come from Windows too.
std::vector<std::string> filterPatterns(const Filter& filter);

}  // namespace dialogs
