// Native file dialogs through GTK 3, run in process.
#include "app/dialogs.h"

#include "app/applog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace dialogs {

namespace {

// GTK start-up is latched in two flags: g_tried says the one attempt was made, g_ready holds its
// outcome. The rest is shared by the requests: g_busy and g_answered track progress for the window
// loop, and the three function objects below are optional hooks, each tested for being empty
// before it is called.
bool g_tried = false;
bool g_ready = false;
bool g_busy = false;
unsigned long g_answered = 0;
Responder g_responder;
std::function<std::string()> g_startFolder;
std::function<void(const std::string&)> g_folderUsed;

// Called at start-up and again before each real dialog, but only the first call does any work. A
// failed start is remembered too, so it is logged once and not retried; later requests then return
// an empty list.
bool ensureGtk() {
    if (!g_tried) {
        g_tried = true;
        // GTK would otherwise switch the C locale to the user's, and "%f" and
        // strtof in every file writer and reader would start using decimal commas.
        gtk_disable_setlocale();
        g_ready = gtk_init_check(nullptr, nullptr);
        if (!g_ready) applog::line("File dialogs are not available: GTK could not start.");
    }
    return g_ready;
}

// Builds the text shown in the filter list, so a name "Tiles" with extensions "chr,rle" reads
// "Tiles (*.chr, *.rle)". Empty pieces are skipped, and with no extensions left the name stands
// alone. Matching does not use this text; filterPatterns supplies the globs.
std::string filterLabel(const Filter& f) {
    std::string label = f.name ? f.name : "";
    std::string exts;
    std::string e = f.extensions ? f.extensions : "";
    std::size_t start = 0;
    while (start <= e.size()) {
        std::size_t comma = e.find(',', start);
        std::string one = e.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty()) exts += (exts.empty() ? "*." : ", *.") + one;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!exts.empty()) label += " (" + exts + ")";
    return label;
}

// The returned pointers keep the order of `filters`, so a position in one is an index into the
// other. The "All files" entry is added to the chooser but left out of the result, which is how
// runGtk can tell it apart.
std::vector<GtkFileFilter*> addFilters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
    std::vector<GtkFileFilter*> added;
    for (const Filter& f : filters) {
        GtkFileFilter* gf = gtk_file_filter_new();
        gtk_file_filter_set_name(gf, filterLabel(f).c_str());
        for (const std::string& p : filterPatterns(f)) gtk_file_filter_add_pattern(gf, p.c_str());
        gtk_file_chooser_add_filter(chooser, gf);  // the chooser takes the reference
        added.push_back(gf);
    }
    if (!filters.empty()) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
    return added;
}

// Shows the real dialog and blocks until it is answered. An empty result means either a cancel or
// that GTK could not start.
std::vector<std::string> runGtk(Request& req) {
    std::vector<std::string> result;
    if (!ensureGtk()) return result;

    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (req.kind == Kind::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    } else if (req.kind == Kind::Folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = "_Select";
    }
    // The button arguments are label and response pairs, and the final nullptr ends that list.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(req.title.c_str(), nullptr, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (req.kind == Kind::OpenMultiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (req.kind == Kind::Save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const std::vector<GtkFileFilter*> filters = addFilters(chooser, req.filters);
    if (!req.defaultFolder.empty()) gtk_file_chooser_set_current_folder(chooser, req.defaultFolder.c_str());
    // Only askSave fills defaultName, which matters because GTK accepts a suggested name only in
    // its saving and folder-creating modes.
    if (!req.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, req.defaultName.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);  // no GTK parent: keep it above the GLFW window

    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // File names come back as the file system's bytes, which are the
        // program's UTF-8 paths on Linux.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        // The list and each string in it belong to the caller: every name is copied into the
        // result before g_free, and the list cells are freed after the loop.
        for (GSList* it = names; it; it = it->next) {
            char* name = static_cast<char*>(it->data);
            if (name) result.emplace_back(name);
            g_free(name);
        }
        g_slist_free(names);
        GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
        // Pointer identity gives the index: the second filter added yields 1, while "All files" is
        // not in the vector and yields -1. After a cancel this is not reached and chosenFilter
        // keeps its earlier value.
        const auto at = std::find(filters.begin(), filters.end(), chosen);
        req.chosenFilter = at == filters.end() ? -1 : int(at - filters.begin());
    }
    gtk_widget_destroy(dialog);
    // The window only goes away once GTK has handled its pending events;
    // nothing else pumps GTK's loop in this program.
    while (gtk_events_pending()) gtk_main_iteration();
    return result;
}

// The path every request takes. The folder is filled in before the choice between responder and
// GTK, so a test responder sees the same folder the dialog would get.
std::vector<std::string> answer(Request& req) {
    // A request that names no folder would start in the process's working folder, which is
    // wherever the program was started from: start where the project's files are instead.
    if (req.defaultFolder.empty() && g_startFolder) req.defaultFolder = g_startFolder();
    g_busy = true;
    std::vector<std::string> result = g_responder ? g_responder(req) : runGtk(req);
    g_busy = false;
    // Cancels and failures count as answered too.
    ++g_answered;
    if (!result.empty() && !result.front().empty() && g_folderUsed) {
        const std::filesystem::path chosen = applog::u8path(result.front());
        // For files the folder is the parent of the first path: "/work/a.chr" reports "/work". A
        // folder request reports its path unchanged, since taking the parent would go one level
        // too high.
        g_folderUsed(req.kind == Kind::Folder ? result.front() : chosen.parent_path().u8string());
    }
    return result;
}

}  // namespace

std::vector<std::string> filterPatterns(const Filter& filter) {
    std::vector<std::string> patterns;
    std::string e = filter.extensions ? filter.extensions : "";
    std::string cur;
    // Turns the collected extension into one pattern and empties `cur` for the next. An empty
    // piece adds nothing, so "chr,,rle" gives two patterns.
    auto flush = [&] {
        if (cur.empty()) return;
        std::string p = "*.";
        for (char c : cur) {
            // The character functions are undefined for negative values, which a plain char can
            // hold for bytes above 127.
            unsigned char u = static_cast<unsigned char>(c);
            if (std::isalpha(u)) {
                p += '[';
                p += static_cast<char>(std::tolower(u));
                p += static_cast<char>(std::toupper(u));
                p += ']';
            } else {
                p += c;
            }
        }
        patterns.push_back(p);
        cur.clear();
    };
    for (char c : e) {
        if (c == ',') flush();
        else if (c != ' ' && c != '.') cur += c;
    }
    // The last extension has no comma after it.
    flush();
    return patterns;
}

void init() { ensureGtk(); }

void shutdown() {
    // GTK has no teardown that can be undone and redone within one process;
    // the dialogs are all destroyed already, so there is nothing to release.
}

void draw() {}

bool busy() { return g_busy; }

unsigned long answered() { return g_answered; }

void requestOpen(const char* title, const std::vector<Filter>& filters, bool multiple,
                 const std::string& defaultPath,
                 std::function<void(const std::vector<std::string>&)> callback) {
    Request req;
    req.kind = multiple ? Kind::OpenMultiple : Kind::Open;
    req.title = title ? title : "";
    req.filters = filters;
    req.defaultFolder = defaultPath;
    std::vector<std::string> paths = answer(req);
    // A responder is free to return several paths even for a single-file request.
    if (!multiple && paths.size() > 1) paths.resize(1);
    if (callback) callback(paths);
}

namespace {

// Shared by both save requests. "/work/a.chr" is split into folder "/work" and name "a.chr"; a
// bare "a.chr" leaves the folder empty, so answer() asks the start-folder hook.
std::string askSave(const char* title, const std::vector<Filter>& filters, const std::string& suggestedPath,
                    int& chosenFilter) {
    Request req;
    req.kind = Kind::Save;
    req.title = title ? title : "";
    req.filters = filters;
    if (!suggestedPath.empty()) {
        std::filesystem::path p = applog::u8path(suggestedPath);
        req.defaultFolder = p.parent_path().string();
        req.defaultName = p.filename().string();
    }
    std::vector<std::string> paths = answer(req);
    // answer() takes the request by reference, so this reads back what the dialog or responder
    // stored there.
    chosenFilter = req.chosenFilter;
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace

void requestSave(const char* title, const std::vector<Filter>& filters, const std::string& suggestedPath,
                 std::function<void(const std::string&)> callback) {
    // Needed only to satisfy askSave; this callback has no use for the filter index.
    int chosen = 0;
    const std::string path = askSave(title, filters, suggestedPath, chosen);
    if (callback) callback(path);
}

void requestSaveAs(const char* title, const std::vector<Filter>& filters, const std::string& suggestedPath,
                   std::function<void(const std::string&, int filter)> callback) {
    int chosen = 0;
    const std::string path = askSave(title, filters, suggestedPath, chosen);
    if (callback) callback(path, chosen);
}

void requestFolder(const char* title, const std::string& startFolder,
                   std::function<void(const std::string&)> callback) {
    Request req;
    req.kind = Kind::Folder;
    req.title = title ? title : "";
    req.defaultFolder = startFolder;
    std::vector<std::string> paths = answer(req);
    // The callback also runs after a cancel, with an empty text.
    if (callback) callback(paths.empty() ? std::string() : paths.front());
}

void setStartFolder(std::function<std::string()> folder) { g_startFolder = std::move(folder); }

void setFolderUsed(std::function<void(const std::string&)> used) { g_folderUsed = std::move(used); }

void setResponderForTests(Responder responder) { g_responder = std::move(responder); }

}  // namespace dialogs
