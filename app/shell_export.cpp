// Picture exports of the File menu: the CHR sheet and the nametable as PNG, the whole map as PNG,
// the current sprite as an animated GIF or as a PNG strip of its frames. Each asks for a file with
// a proposed name; the picture is rendered and written inside the dialog's callback.
#include <functional>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "nes/palanim.h"
#include "nes/render.h"

namespace {

// A sprite name as a file name: path separators and control bytes would put the file somewhere
// else than the folder the dialog proposes.
std::string safeBase(const std::string& name) {
    std::string out;
    for (char c : name) out += ((unsigned char)c < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos) ? '_' : c;
    return out.empty() ? std::string("sprite") : out;
}

}  // namespace

// A file export of a menu or panel: the save dialog with a proposed name, the extension added when
// the chosen name has none, then the file written and the outcome on the status line ("Exported "
// and the file name, then `done`) or in the error popup.
void requestPictureExport(Editor& e, const char* title, const dialogs::Filter& filter, const std::string& proposed,
                          std::function<bool(const std::string& path, std::string& message)> write,
                          const std::string& done) {
    const std::string ext = std::string(".") + filter.extensions;
    dialogs::requestSave(title, {filter}, proposed, [&e, write, ext, done](const std::string& chosen) {
        if (chosen.empty()) return;
        std::string path = chosen;
        if (nes::lowerExt(path).empty()) path += ext;
        std::string message;
        if (write(path, message)) e.setStatus("Exported " + fileName(path) + done);
        else e.showError(message);
    });
}

namespace {

const dialogs::Filter kPngFilter{"PNG image", "png"};

}  // namespace

void Editor::actionExportImage(int kind) {
    if (kind < 1 || kind > 3) return;
    if (kind != 1 && !curSprite()) return;
    std::string base = kind == 1 ? std::string("map") : safeBase(curSprite()->name);
    if (kind == 3) base += "_strip";
    const char* ext = kind == 2 ? ".gif" : ".png";
    const std::string folder = parentFolder(suggestPath(SaveNametable));
    const std::string proposed = folder.empty() ? base + ext : toUtf8(fsPath(folder) / fsPath(base + ext));
    const char* title = kind == 1 ? "Export Map PNG" : kind == 2 ? "Export Sprite GIF" : "Export Sprite PNG Strip";
    const dialogs::Filter filter = kind == 2 ? dialogs::Filter{"GIF animation", "gif"} : kPngFilter;
    requestPictureExport(
        *this, title, filter, nativePath(proposed),
        [this, kind](const std::string& path, std::string& message) {
            // Exports show the true colours, never a palette preview's.
            if (kind == 1) return nes::exportScreenPng(nes::realState(doc), true, exportScale, path, message);
            const nes::Sprite* s = curSprite();
            if (!s) return false;
            return kind == 2 ? nes::exportSpriteGif(*s, realPalette(), exportScale, path, message)
                             : nes::exportSpriteStrip(*s, realPalette(), exportScale, path, message);
        },
        " (" + std::to_string(exportScale) + "x).");
}

void Editor::actionExportChrPng() {
    requestPictureExport(*this, "Export CHR Sheet PNG", kPngFilter, replaceExtension(suggestPath(SaveChr), ".png"),
                     [this](const std::string& path, std::string& message) {
                         return nes::exportChrPng(nes::realState(doc), subPalette, path, message);
                     });
}

void Editor::actionExportNametablePng() {
    requestPictureExport(*this, "Export Nametable PNG", kPngFilter, replaceExtension(suggestPath(SaveNametable), ".png"),
                     [this](const std::string& path, std::string& message) {
                         return nes::exportNametablePng(nes::realState(doc), path, message);
                     });
}
