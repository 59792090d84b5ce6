// Opening files: the one routine every road ends in (Open dialog, recent projects, drag and drop,
// the command line), which puts projects first, routes each path by its extension, gathers every
// failure of the batch into one error popup and reports what opened on the status line.
#include <algorithm>
#include <filesystem>

#include "app/applog.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/platform.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "nes/nexxt.h"

namespace fs = std::filesystem;

// The Open dialog's filters. Emulator dumps are opened by dropping them only.
const std::vector<dialogs::Filter> kOpenFilters = {
    {"NES graphics and projects (chr, pal, nam, rle, lz4, pxp, nss, msb, nes, images)",
     "chr,pal,nam,rle,lz4,pxp,nss,msb,nes,png,bmp,gif,jpg,jpeg,tga,aseprite,ase"},
    {"NEXXT session / metasprite bank", "nss,msb"},
    {"Pixaroon project", "pxp"},
    {"CHR pattern data", "chr"},
    {"Palette", "pal"},
    {"Nametable", "nam"},
};

namespace {

bool isPicture(const std::string& ext) {
    static const char* const kPictures[] = {".png", ".bmp", ".gif", ".jpg", ".jpeg", ".tga", ".aseprite", ".ase"};
    return std::find_if(std::begin(kPictures), std::end(kPictures), [&](const char* p) { return ext == p; }) !=
           std::end(kPictures);
}

}  // namespace

void Editor::actionOpen() {
    dialogs::requestOpen("Open NES data", kOpenFilters, true, defaultDir(),
                         [this](const std::vector<std::string>& paths) { openPaths(paths); });
}

std::string Editor::dialogStartFolder() const {
    const std::string own = defaultDir();
    if (!own.empty()) return own;
    std::error_code ec;
    if (!lastUsedFolder.empty() && fs::is_directory(fsPath(lastUsedFolder), ec)) return nativePath(lastUsedFolder);
    return platform::documentsFolder();
}

void Editor::afterDocumentReplaced() {
    // Selections and gestures of the old document mean nothing in the new one; what floats is
    // dropped, not written into the document that replaced it.
    discardFloating();
    clearSelection();
    cancelTool();
    clampState();
}

bool Editor::openReplacesUnsaved(const OpenRequest& file) const {
    const std::string ext = nes::lowerExt(file.path);
    if (file.asRom || ext == ".nes") return romOpenReplacesUnsaved(file.path);
    if (ext == ".pxp") return documentUnsaved();
    if (ext == ".chr") return partUnsaved(SaveChr);
    if (ext == ".pal") return partUnsaved(SavePalette);
    if (ext == ".nam") return partUnsaved(SaveNametable);
    // A packed file is a nametable or CHR by what it unpacks to.
    if (ext == ".rle" || ext == ".lz4") return partUnsaved(SaveChr) || partUnsaved(SaveNametable);
    return false;
}

void Editor::openPaths(const std::vector<std::string>& paths) {
    std::vector<OpenRequest> files;
    files.reserve(paths.size());
    for (const std::string& p : paths) files.push_back(OpenRequest{p, false});
    openFiles(files);
}

void Editor::openFiles(const std::vector<OpenRequest>& input) {
    if (input.empty()) return;
    if (holdForQuestion()) {
        // A question about the document is open (a New, Quit or project open waits for the
        // unsaved-changes answer or for the saves it started; a save asks about a file changed
        // outside; the reopen offers a side file). This batch waits behind it rather than taking
        // the document from under it; processSaveQueue lets it through once it is answered.
        openAfterPending.insert(openAfterPending.end(), input.begin(), input.end());
        return;
    }
    if (nexxt.session.valid()) {  // a session being read: what comes after opens into it
        nexxt.openAfter.insert(nexxt.openAfter.end(), input.begin(), input.end());
        return;
    }
    std::vector<OpenRequest> files;
    for (const OpenRequest& f : input) files.push_back(OpenRequest{platform::absolutePath(f.path), f.asRom});
    std::stable_partition(files.begin(), files.end(),
                          [](const OpenRequest& f) { return !f.asRom && nes::lowerExt(f.path) == ".pxp"; });

    std::string errors, notes, opened;
    bool picture = false;  // a picture went to the Import Image window
    for (auto at = files.begin(); at != files.end(); ++at) {
        const std::string& path = at->path;
        // A file of the batch put a question (a project whose side file differs): the rest waits
        // for its answer.
        if (at != files.begin() && holdForQuestion()) {
            openAfterPending.insert(openAfterPending.end(), at, files.end());
            break;
        }
        applog::line("Open " + path);
        std::string message;
        const std::string ext = at->asRom ? std::string(".nes") : nes::lowerExt(path);
        auto errorLine = [&](const std::string& m) { errors += fileName(path) + ": " + m + "\n"; };
        // A file opened (dropped, named on the command line or chosen) shows where the user works:
        // the next dialog with no folder of the document's own starts there.
        std::error_code ec;
        if (fs::is_regular_file(fsPath(path), ec)) lastUsedFolder = parentFolder(path);

        bool discarding = false;
        // Opening a project, a file into a part, a ROM's tiles or another ROM image over work in no
        // file would leave that work in undo alone, or nowhere: ask first, as New and Quit do. The
        // batch stops here; the unsaved-changes popup opens the rest once it is answered. A second
        // project of one batch replaces the first, which the user asked for too.
        if ((ext != ".pxp" || opened.empty()) && openReplacesUnsaved(*at)) {
            if (!openOverUnsaved) {
                pendingOpen.assign(at, files.end());
                askUnsaved(3);
                break;
            }
            discarding = ext == ".pxp";  // the user chose "Discard"
        }
        if (ext == ".nes" || ext == ".dmp" || ext == ".msb" || isPicture(ext)) {
            if (!openByOtherWindow(path, ext, message)) errorLine(message);
            else picture |= isPicture(ext);
            continue;
        }
        if (ext == ".nss") {
            // Read on a worker: the rest of the batch opens into the session once it is in.
            importSessionFile(path, std::vector<OpenRequest>(at + 1, files.end()));
            break;
        }
        // Floating nametable cells are placed on the screen they were lifted from before a file
        // can replace that screen.
        ntSelCommit();
        if (nes::loadByExtension(doc, path, message)) {
            if (discarding) setStatus("Opened project; previous unsaved changes were discarded.");
            if (ext == ".pxp") {
                addRecentProject(path);
                gameProjectReplaced();
                sideDiffPending = doc.sideDiffersOnOpen[0] || doc.sideDiffersOnOpen[1] || doc.sideDiffersOnOpen[2];
            }
            // What a file that opened says is a note, not an error (a palette that keeps more than
            // the editor shows, a side file the project could not take); a project's names the file itself.
            if (!message.empty()) notes += (ext == ".pxp" ? "" : fileName(path) + ": ") + message + "\n";
            if (!opened.empty()) opened += ", ";
            opened += fileName(path);
        } else {
            errorLine(message);
        }
    }
    if (!opened.empty()) {
        afterDocumentReplaced();
        setStatus("Opened " + opened);
    }
    // The picture is read on the worker and would report last, over the line that names the batch.
    if (picture && !opened.empty()) importState.readQuiet = true;
    if (!errors.empty()) showError(errors + notes);
    else if (!notes.empty()) showNote(notes);
}

bool Editor::openByOtherWindow(const std::string& path, const std::string& ext, std::string& message) {
    // ROM images, emulator dumps and pictures (Aseprite documents among them) belong to windows of
    // their own. Metasprite banks become sprites at once.
    if (ext == ".nes") {
        loadRom(path);
        return true;
    }
    if (ext == ".dmp") {
        addDumpFiles({path});
        return true;
    }
    if (ext == ".msb") return importMsbFile(path, message);
    return importOpenFile(path, message);
}
