// Saving: what counts as unsaved, Save All and the save queue it fills, Save As with its file-name
// suggestions, the folder dialogs start in, New and Quit waiting for the unsaved-changes question,
// and the recent-projects list.
//
// Sections:
//   [Unsaved]   the unsaved-changes rule and the popup's list
//   [Queue]     Save All, the queue, one target, Save As
//   [Suggest]   proposed files and the start folder
//   [Pending]   New, the pending action, recent projects
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/applog.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "nes/names.h"
#include "nes/project.h"
#include "nes/screens_io.h"

namespace {

// A bound file's name, where a write through its link would land (named as the user would look
// for it) and what stands there when that is no plain file.
struct LinkWords {
    std::string name, target, standing;
};
LinkWords linkWordsOf(const nes::Document& doc, const std::string& path, const nes::FileLook& look) {
    LinkWords w;
    w.name = nes::shortText(fileName(path));
    w.target = nativePath(look.link) + (nes::outsideProjectFolder(doc, path) ? ", outside the project's folder" : "");
    w.standing = look.kind == nes::FileLook::Missing ? ", which is not there"
                 : look.kind == nes::FileLook::Other ? ", which is " + look.what
                                                     : std::string();
    return w;
}

// "art.chr shares its data with another name (a hard link), outside the project's folder": the
// other names a search of the project's folder (without a project, the file's own) finds, and how
// many lie beyond it, as the file's count of names tells.
std::string namesWords(const nes::Document& doc, const std::string& path, const nes::FileLook& look) {
    const uint64_t others = look.names > 1 ? look.names - 1 : 0;
    const bool project = !doc.projectPath.empty();
    const std::string folder = project ? parentFolder(doc.projectPath) : toUtf8(fsPath(look.target).parent_path());
    const nes::OtherNames names = nes::findOtherNames(folder, look.stamp.device, look.stamp.inode, look.target);
    const std::string where = project ? "the project's folder" : "its folder";
    std::string w = nes::shortText(fileName(path)) + " shares its data with " +
                    (others == 1 ? std::string("another name (a hard link)") : std::to_string(others) + " other names (hard links)");
    const size_t found = names.found.size(), shown = std::min<size_t>(found, 4);
    for (size_t i = 0; i < shown; ++i) w += (i == 0 ? ": " : ", ") + nes::shortText(nativePath(names.found[i]));
    if (found > shown) w += " and " + std::to_string(found - shown) + " more in " + where;
    const uint64_t rest = others > found ? others - found : 0;
    if (rest > 0) {
        w += found == 0 ? ", " : "; " + std::to_string(rest) + " more ";
        w += names.complete ? "outside " + where
                            : std::string(found == 0 ? "which " : "that ") + "Pixaroon could not find in " + where +
                                  " (it could not search all of it)";
    }
    return w + ".";
}

const char* const kTargetNames[4] = {"CHR", "Palette", "Nametable", "Project"};
const char* const kTargetExt[4] = {".chr", ".pal", ".nam", ".pxp"};

int targetIndex(SaveTarget t) { return (t >= SaveChr && t <= SaveProject) ? (int)t : 0; }

// A new document: no file of any kind yet.
bool fileless(const nes::Document& d) {
    return d.projectPath.empty() && d.chrPath.empty() && d.palPath.empty() && d.namPath.empty();
}

// The action that waits for the unsaved-changes question, as the status line names it.
std::string pendingName(int action) { return action == 2 ? "Quit" : action == 1 ? "New" : "Open"; }

std::string oneLine(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
    return text;
}

}  // namespace

// =============================================================================================
// [Unsaved]

bool Editor::projectHoldsOwnWork() const {
    // Work that only the project file can keep: everything but the composite CHR of a single
    // layer, the live palettes and the live nametable, which the side files hold. Found by
    // encoding the state with those three reset and comparing with a new document. Asked only when
    // the user closes, starts anew or opens a project, and once when the popup opens.
    static const std::vector<unsigned char> fresh = nes::encodeProject(nes::DocState());
    nes::DocState s = doc.state;
    const nes::DocState blank;
    if (s.chr.layers.size() <= 1) {
        // Tile properties (collision and the like) live beside the tiles but no CHR file holds them.
        std::vector<uint8_t> props = std::move(s.chr.tileProps);
        s.chr = blank.chr;
        s.chr.tileProps = props;
        s.chr.tileProps.resize(blank.chr.tileProps.size());
        for (size_t i = s.chr.tileProps.size(); i < props.size(); i++)
            if (props[i]) s.chr.tileProps[0] |= 0x80;  // any property past the blank banks counts
    }
    s.palettes = blank.palettes;
    s.nametable = blank.nametable;
    return nes::encodeProject(s) != fresh;
}

bool Editor::projectUnsaved() const {
    // A never-saved project counts as soon as it holds work no side file keeps (sprites, maps,
    // metatiles, objects, extra CHR layers...): New and Quit must not drop it without asking.
    return doc.projectDirty && (!doc.projectPath.empty() || projectHoldsOwnWork());
}

bool Editor::sideUnsaved(SaveTarget t) const {
    if (!doc.dirty(nes::DocFile(t))) return false;
    // A nametable file whose screen was deleted has nothing of the document to take: Save All leaves
    // it as it is (Save Nametable As still writes the screen on show).
    if (t == SaveNametable && !doc.namPath.empty() && !nes::namFileScreen(doc.state)) return false;
    // So is a palette file whose set was deleted.
    if (t == SavePalette && !doc.palPath.empty() && !nes::palFileSet(doc.state)) return false;
    // A side part that never had a file of its own lives inside the project once the project has
    // a file, saved or opened: the project's own flag speaks for it.
    return !(pathFor(t).empty() && !doc.projectPath.empty());
}

std::string Editor::saveMarks() const {
    // The rule of Save All: a part without a file of its own inside a saved project is written with
    // the project, whose own mark is the window title's.
    auto mark = [&](SaveTarget t) { return sideUnsaved(t) ? "*" : ""; };
    return std::string("CHR") + mark(SaveChr) + "  PAL" + mark(SavePalette) + "  NAM" + mark(SaveNametable);
}

namespace {

// What the project file holds, as the state it was saved from or opened as: the state on show, or
// one undo or redo brings back. A new document's "file" is a new document: nothing is lost by
// replacing what it starts with. Null when that state is no longer kept (the history's oldest
// steps were let go).
const nes::DocState* projectFileState(const nes::Document& d, const nes::DocState& blank) {
    if (d.projectPath.empty()) return &blank;
    // Another program wrote the project file since: it holds what that program put there.
    const nes::FileStamp& stamp = d.bound.stamp[nes::FileProject];
    nes::FileStamp now;
    if (stamp.known && !(nes::statFile(d.projectPath, now) && now.sameStat(stamp))) return nullptr;
    const uint64_t saved = d.savedState[nes::FileProject];
    if (saved == d.stateId) return &d.state;
    for (size_t i = 0; i < d.undoIds.size() && i < d.undoStack.size(); ++i)
        if (d.undoIds[i] == saved) return &d.undoStack[i];
    for (size_t i = 0; i < d.redoIds.size() && i < d.redoStack.size(); ++i)
        if (d.redoIds[i] == saved) return &d.redoStack[i];
    return nullptr;
}

// Whether `held` has the part an opened file replaces as the document shows it: the CHR, the
// colours of the set on show, the screen on show.
bool holdsPartOnShow(const nes::DocState& held, const nes::DocState& s, SaveTarget t) {
    if (t == SaveChr)
        return held.chr.layers.size() == s.chr.layers.size() && held.chr.tileCount == s.chr.tileCount &&
               held.chr.encode(0, held.chr.tileCount) == s.chr.encode(0, s.chr.tileCount);
    if (t == SavePalette) {
        if (s.curPaletteSet >= std::max<int>(1, (int)held.paletteSets.size())) return false;
        return std::memcmp(nes::paletteSetAt(held, s.curPaletteSet).colors, s.palettes.colors, sizeof s.palettes.colors) == 0;
    }
    // A screen added since has no place in `held`: its content is in no file, whatever it is.
    if (held.curScreenItem != s.curScreenItem || s.curScreen >= nes::screenCount(held)) return false;
    return nes::itemScreen(held, s.curScreenItem, s.curScreen).encode(true) == s.nametable.encode(true);
}

}  // namespace

bool Editor::partUnsaved(SaveTarget t) const {
    // Its own file holds the part on show and has all of it: nothing of it is in no file. (A part
    // with no file has its flag set by any edit since the document was new, undone or not; what
    // it holds now is what counts, below.)
    const bool fileHoldsLive = t == SaveChr || (t == SavePalette ? nes::palFileIsLive(doc.state)
                                                                 : nes::namFileScreen(doc.state) == &doc.state.nametable);
    if (!pathFor(t).empty() && sideUnsaved(t)) return true;
    if (!pathFor(t).empty() && fileHoldsLive) return false;
    // The part on show lives in the project alone (no file of its own, or a set or screen other than
    // the one its file holds): it is in no file when the project file holds another one. Only that
    // part is replaced, so the project's other work in no file (a sprite) is no reason to ask.
    static const nes::DocState blank;
    const nes::DocState* held = projectFileState(doc, blank);
    if (!held) return projectUnsaved();
    return !holdsPartOnShow(*held, doc.state, t);
}

bool Editor::documentUnsaved() const {
    return sideUnsaved(SaveChr) || sideUnsaved(SavePalette) || sideUnsaved(SaveNametable) || projectUnsaved();
}

bool Editor::hasUnsavedChanges() const {
    // The ROM window's patched image ("Save CHR into ROM", "Write bank here") is in no file until
    // Save ROM writes it: closing or replacing it loses it like any edit of the document.
    return documentUnsaved() || rom.imageUnsaved();
}

bool Editor::saveAllHasWork() const {
    return doc.chrDirty || doc.palDirty || doc.namDirty || doc.projectDirty || rom.imageUnsaved();
}

std::vector<SaveTarget> Editor::dueSaves() const {
    std::vector<SaveTarget> due;
    // A new document is saved as one project file, which holds its
    // tiles, palettes and nametable too: one dialog, not one per part. Save CHR, Palette or
    // Nametable As still write a part to a file of its own.
    if (fileless(doc)) {
        if (documentUnsaved()) due.push_back(SaveProject);
        return due;
    }
    // Side parts the project file holds are saved with the project, not asked for.
    for (SaveTarget t : {SaveChr, SavePalette, SaveNametable})
        if (sideUnsaved(t)) due.push_back(t);
    if (projectUnsaved()) due.push_back(SaveProject);
    return due;
}

std::vector<std::string> Editor::unsavedItems() const {
    // The question names what its Save All button writes: a new document's CHR edit goes into the
    // project file, so the project is what it names, with the parts it carries.
    auto nameOf = [](const std::string& p) { return p.empty() ? std::string("(untitled)") : fileName(p); };
    std::vector<std::string> items;
    for (SaveTarget t : dueSaves()) {
        std::string item = std::string(kTargetNames[targetIndex(t)]) + "  " + nameOf(pathFor(t));
        if (t == SaveProject && fileless(doc)) {
            std::vector<const char*> parts;
            for (SaveTarget side : {SaveChr, SavePalette, SaveNametable})
                if (sideUnsaved(side)) parts.push_back(kTargetNames[targetIndex(side)]);
            for (size_t i = 0; i < parts.size(); ++i)
                item += std::string(i == 0 ? ", with its " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
        items.push_back(std::move(item));
    }
    if (rom.imageUnsaved()) items.push_back("ROM  " + nameOf(rom.path));
    return items;
}

const std::string& Editor::pathFor(SaveTarget t) const {
    switch (t) {
        case SavePalette: return doc.palPath;
        case SaveNametable: return doc.namPath;
        case SaveProject: return doc.projectPath;
        default: return doc.chrPath;
    }
}

// =============================================================================================
// [Queue]

void Editor::actionSaveAll() {
    // Lifted or pasted pixels still floating are part of the work: place them first, so they are
    // saved and the dirty flags below see them.
    commitFloating(currentGrid());
    saveQueue = dueSaves();
    romInSaveQueue = rom.imageUnsaved();
    if (saveQueue.empty() && !romInSaveQueue) setStatus("Nothing to save.");
}

void Editor::stopSaves() {
    saveQueue.clear();
    romInSaveQueue = false;
    resumeAfterSave = false;
    pendingAction = 0;
}

void Editor::dropPendingAfterSave() {
    if (resumeAfterSave) {
        resumeAfterSave = false;
        pendingAction = 0;
    }
}

bool Editor::formLeavesOut(SaveTarget t) const {
    if (pathFor(t).empty()) return false;
    if (t == SaveNametable) return nes::namDropsAttributes(doc);
    if (t == SavePalette) return nes::palDropsSpriteColors(doc);
    return false;
}

std::string SaveReport::text() const {
    // Sentences in a row: a note ends with its own full stop, a file name list does not.
    auto sentence = [](std::string& out, const std::string& next) {
        if (!out.empty() && out.back() != '.') out += '.';
        out += (out.empty() ? "" : " ") + next;
    };
    std::string out;
    if (!saved.empty()) {
        out = "Saved " + nes::nameList(saved);
        // One note about the one file saved reads as its sentence; a note about another file (one
        // whose content was taken in place of saving it) names its own.
        if (saved.size() == 1 && notes.size() == 1 && savedFiles.size() == 1 && notes[0].first == savedFiles[0])
            out += ": " + notes[0].second;
        else
            for (const auto& n : notes) sentence(out, n.first + ": " + n.second);
    }
    if (!problem.empty()) sentence(out, problem);
    return out;
}

void Editor::processSaveQueue() {
    // One Save All is one status line: it names every file the queue writes and every note.
    if ((!saveQueue.empty() || romInSaveQueue) && !saveReport) saveReport.emplace();
    while (!saveQueue.empty() && !dialogs::busy() && !outsideChange) {
        const SaveTarget t = saveQueue.front();
        saveQueue.erase(saveQueue.begin());
        const std::string path = pathFor(t);
        if (formLeavesOut(t)) {
            const auto project = std::find(saveQueue.begin(), saveQueue.end(), SaveProject);
            if (project != saveQueue.end()) {
                // The project saved in this queue holds what the file's form leaves out: the file
                // is written after it, in its own form, and is saved then. The project is written
                // once more after it, so it records the file as holding its part (not behind) and
                // what the file now holds, and opens again with nothing unsaved.
                const auto at = saveQueue.insert(project + 1, t);
                if (std::find(at + 1, saveQueue.end(), SaveProject) == saveQueue.end())
                    saveQueue.insert(at + 1, SaveProject);
                continue;
            }
            // The file holds what the game takes and no more: saving over it would drop the edit
            // without a word. Nothing is written; a form that holds it, or a project, is offered.
            const std::string name = fileName(path);
            const bool nam = t == SaveNametable;
            showError(nam ? name + " holds the 960 tile bytes alone and can't hold the screen's palettes (its "
                                   "attributes). Save As a 1024-byte nametable, or a project, keeps them."
                          : name + " holds the 16 background colours alone and can't hold the sprite colours. Save As "
                                   "a 32-byte palette, or a project, keeps them.");
            errorSaveAs = t;
            errorSaveProject = doc.projectPath.empty();
            if (saveReport)
                saveReport->problem = name + " not saved: it can't hold the " +
                                      (nam ? "screen's palettes." : "sprite colours.");
            stopSaves();
        } else if (!path.empty()) {
            if (!saveTarget(t, path) && !outsideChange) {
                stopSaves();
            }
        } else {
            actionSaveAs(t);
        }
    }
    // The ROM window's patched image goes last, through Save ROM's own gate: a question it asks is
    // answered before the New, Quit or open that waited goes on.
    if (romInSaveQueue && saveQueue.empty() && !outsideChange && !dialogs::busy()) {
        romInSaveQueue = false;
        if (rom.imageUnsaved()) {
            saveRom(rom.path);
            if (!rom.unsaved && saveReport) {
                saveReport->saved.push_back(fileName(rom.path));
                saveReport->savedFiles.push_back(fileName(rom.path));
            }
            // Refused or failed (its error popup says why): nothing more is written.
            if (rom.unsaved && !rom.saveAsk) stopSaves();
        }
    }
    std::string reported;
    if (saveReport && saveQueue.empty() && !outsideChange) {
        reported = saveReport->text();
        saveReport.reset();
        if (!reported.empty()) setStatus(reported);
    }
    if (resumeAfterSave && saveQueue.empty() && !dialogs::busy() && !rom.saveAsk) {
        resumeAfterSave = false;
        // A New or Quit goes ahead only over the document it asked about, with nothing of it left
        // in no file.
        if (!unsavedAskedIn.sameProject(doc)) {
            setStatus(pendingName(pendingAction) + " stopped: " + unsavedAskedIn.changedSince(doc) + ".");
            pendingAction = 0;
        } else if (hasUnsavedChanges()) {
            pendingAction = 0;
        } else {
            runPending();
        }
    }
    // An open or a session read held for the question goes with it when the question ended without
    // taking it (a failed or cancelled save, the file's content taken, work still unsaved, another
    // question put in its place), and the status line says so after what the saves said.
    if ((!pendingOpen.empty() && pendingAction != 3) || (nexxt.landed && pendingAction != 4)) dropPendingOpen(true, reported);
    // Files opened while a question was open go ahead once it is answered and what it started has
    // run or been given up, and after any popup that came of it (a failed save's error) has been
    // dismissed.
    if (!openAfterPending.empty() && !errorPending && !holdForQuestion()) {
        std::vector<OpenRequest> files = std::move(openAfterPending);
        openAfterPending.clear();
        openFiles(files);
    }
}

bool Editor::passGate(SaveTarget t, const std::string& path, int namPacking, int namSize, int palBytes, bool exportSet,
                      std::optional<nes::WriteGuard>& guard) {
    // The one gate of every write over a file of the document: a change made to it outside the
    // editor, a link that leads elsewhere than it did, or anything but a plain file standing there
    // is never written over without the user's word.
    std::error_code ec;
    const std::string& bound = pathFor(t);
    const bool boundFile = !bound.empty() && (path == bound || std::filesystem::equivalent(fsPath(path), fsPath(bound), ec));
    guard.reset();
    if (boundFile) {
        nes::WriteCheck check = nes::checkWrite(doc, nes::DocFile(t), path);
        const bool confirmed = outsideConfirmedPath == path && outsideConfirmedLook && outsideConfirmedLook->same(check.look);
        if (check.risk != nes::WriteRisk::None && check.risk != nes::WriteRisk::HardLinked && !confirmed) {
            askOutsideChange(t, path, namPacking, namSize, palBytes, std::move(check), false, exportSet);
            return false;
        }
        // A file with other names (hard links) is written into them all, or made a file of its own,
        // only as the user chose for the names the question showed; also after "Write over it".
        const bool namesChosen =
            confirmed && outsideConfirmedNames != 0 && outsideConfirmedLook->names == check.look.names;
        if (check.shared() && !namesChosen) {
            check.risk = nes::WriteRisk::HardLinked;
            askOutsideChange(t, path, namPacking, namSize, palBytes, std::move(check), false, exportSet);
            return false;
        }
        // The write goes where the look went, and only while the file is still what it saw.
        if (check.look.kind == nes::FileLook::Regular || check.look.kind == nes::FileLook::Missing ||
            check.look.kind == nes::FileLook::Unread) {
            guard.emplace();
            guard->seen = check.look;
            guard->intoEveryName = namesChosen && outsideConfirmedNames == 1;
        }
    }
    outsideConfirmedPath.clear();
    outsideConfirmedLook.reset();
    outsideConfirmedNames = 0;
    return true;
}

bool Editor::saveTarget(SaveTarget t, const std::string& path, int namPacking, int namSize, int palBytes) {
    std::optional<nes::WriteGuard> guard;
    if (!passGate(t, path, namPacking, namSize, palBytes, false, guard)) return false;
    nes::WriteGuard* const guarded = guard ? &*guard : nullptr;
    std::string message;
    bool leftOut = false;  // a project save dropped records to fit the file
    bool ok = false;
    switch (t) {
        case SaveChr: ok = nes::saveChr(doc, path, message, guarded); break;
        case SavePalette: ok = nes::savePal(doc, path, message, palBytes, guarded); break;
        case SaveNametable: ok = nes::saveNam(doc, path, message, namPacking, namSize, guarded); break;
        case SaveProject: ok = nes::saveProject(doc, path, message, &leftOut, guarded); break;
    }
    if (!ok && guard && guard->changed) {
        // Another program changed the file while it was being saved: nothing was written, and the
        // user is asked as the gate asks.
        applog::line("Save stopped: " + path + " was changed while it was being saved" +
                     (guard->keptAs.empty() ? "" : "; what another program put there is kept as " + guard->keptAs));
        askOutsideChange(t, path, namPacking, namSize, palBytes, nes::checkWrite(doc, nes::DocFile(t), path), true, false,
                         guard->keptAs);
        return false;
    }
    // Inside a Save All the result goes into the queue's one report; a save of its own says it at once.
    SaveReport single;
    SaveReport& report = saveReport ? *saveReport : single;
    if (!ok) {
        applog::line("Save failed: " + path + " (" + message + ")");
        const std::string why = message.empty() ? "Could not write " + path : message;
        report.problem = fileName(path) + " not saved: " + oneLine(why);
        if (!saveReport) setStatus(report.text());
        showError(why);
        return false;
    }
    // A write that succeeded can still have had to leave something out or bend it to the file's
    // limits; its note is logged with the save and never dropped.
    applog::line("Saved " + path + (message.empty() ? "" : " (" + oneLine(message) + ")"));
    // What this editor wrote is what the write put there, as the new file itself told it: never
    // what the path holds by now, which another program may have changed since the rename.
    const nes::FileStamp& written = doc.bound.stamp[int(t) & 3];
    doc.lastWritten[path] = written;
    if (t == SaveProject) addRecentProject(path);
    std::string name = fileName(path);
    if (t == SaveChr && doc.state.chr.layers.size() > 1) name += " (layers flattened)";
    // A project written twice in one Save All (after a side file that needs it) is named once.
    if (std::find(report.saved.begin(), report.saved.end(), name) == report.saved.end()) {
        report.saved.push_back(name);
        report.savedFiles.push_back(fileName(path));
    }
    // A project from elsewhere may name a side file anywhere, and a link may lead anywhere: say where
    // a write outside its folder went.
    // Named as the write found it, through no link: where the data is now.
    const std::string landed = written.folder.empty() ? nes::writeLandsIn(path) : written.folder;
    if (t != SaveProject && nes::folderOutsideProject(doc, landed))
        report.notes.emplace_back(fileName(path), "written outside the project's folder, in " +
                                                      nes::shortText(nativePath(landed)));
    // A file with other names (hard links): written into them all as the user said, or made a file of
    // its own, which they no longer share; either is said.
    if (guard && guard->seen.names > 1) {
        const uint64_t others = guard->seen.names - 1;
        const bool one = others == 1;
        const std::string them = one ? std::string("another name (a hard link)") : std::to_string(others) + " other names (hard links)";
        report.notes.emplace_back(fileName(path), guard->inPlace ? "written in place, so " + them + (one ? " that shares its data holds"
                                                                                                         : " that share its data hold") +
                                                                       " the save too"
                                                                 : "it is a file of its own now, and " + them +
                                                                       (one ? " that shared its data keeps what it held"
                                                                            : " that shared its data keep what they held"));
    }
    // Dropped records need the user's attention; bent values do not.
    if (leftOut) showError(fileName(path) + ": " + message);
    else if (!message.empty()) report.notes.emplace_back(fileName(path), oneLine(message));
    if (!saveReport) setStatus(report.text());
    return true;
}

bool Editor::exportPaletteSetTo(const std::string& path) {
    // Over the palette's own file (by any of its names) the export is a write over a file of the
    // document: the same gate as a save's, and the palette's mark then says what the file holds.
    std::optional<nes::WriteGuard> guard;
    if (!passGate(SavePalette, path, -1, 0, 0, true, guard)) return false;
    std::error_code ec;
    const bool ownFile = !doc.palPath.empty() &&
                         (path == doc.palPath || std::filesystem::equivalent(fsPath(path), fsPath(doc.palPath), ec));
    std::string message;
    const bool ok = ownFile ? nes::exportPaletteSetOverItsFile(doc, path, message, guard ? &*guard : nullptr)
                            : nes::exportPaletteSet(doc, path, message);
    if (!ok && guard && guard->changed) {
        applog::line("Export stopped: " + path + " was changed while it was being written" +
                     (guard->keptAs.empty() ? "" : "; what another program put there is kept as " + guard->keptAs));
        askOutsideChange(SavePalette, path, -1, 0, 0, nes::checkWrite(doc, nes::FilePalette, path), true, true,
                         guard->keptAs);
        return false;
    }
    if (ok) setStatus("Exported " + fileName(path));
    else showError(message.empty() ? "Could not write " + path : message);
    return ok;
}

void Editor::actionSaveAs(SaveTarget target) {
    const int i = targetIndex(target);
    static const std::vector<dialogs::Filter> kFilters[4] = {
        {{"CHR", "chr"}, {"CHR, neslib RLE (vram_unrle)", "rle"}, {"CHR, LZ4 block", "lz4"}},
        {},  // palettes: below
        {},  // nametables: below
        {{"Project", "pxp"}},
    };
    // A nametable file is raw (1024 bytes, or the 960 tile bytes alone) or packed, which keeps the
    // length the file has; the form it has comes first (filter i writes namForms[i]), so a packed
    // ".nam" stays packed and a 960-byte one 960 bytes unless the user picks another.
    struct NamForm {
        int packing, size;  // size 0: the length the file has
        dialogs::Filter filter;
    };
    const bool nam960 = doc.sideFiles.namBytes == nes::Nametable::kTiles;
    const NamForm raw1024 = {nes::NamRaw, 1024, {"Nametable", "nam"}};
    const NamForm raw960 = {nes::NamRaw, nes::Nametable::kTiles, {"Nametable, tiles only (960 bytes)", "nam"}};
    std::vector<NamForm> namForms = {nam960 ? raw960 : raw1024, nam960 ? raw1024 : raw960,
                                     {nes::NamRle, 0, {"Nametable, neslib RLE", "rle"}},
                                     {nes::NamLz4, 0, {"Nametable, LZ4 block", "lz4"}}};
    std::stable_partition(namForms.begin(), namForms.end(),
                          [&](const NamForm& f) {
                              return f.packing == doc.sideFiles.namPacking && (f.size == 0 || f.size == doc.sideFiles.namBytes);
                          });
    // When that form can't hold the screen's palettes, the way out comes first: the defaults of
    // the dialog then keep them.
    if (nes::namDropsAttributes(doc))
        std::stable_partition(namForms.begin(), namForms.end(), [](const NamForm& f) { return f.size == 1024; });
    // A palette file holds all 32 bytes or the 16 of the background palettes alone; the size the
    // palette file has comes first, so the dialog keeps it unless the user picks the other.
    static const dialogs::Filter kPal32 = {"Palette, background and sprites (32 bytes)", "pal"};
    static const dialogs::Filter kPal16 = {"Palette, background only (16 bytes)", "pal"};
    // ... unless it can't hold the sprite colours, when the full palette comes first.
    const bool pal16 = doc.sideFiles.palBytes == 16 && !nes::palDropsSpriteColors(doc);
    std::vector<dialogs::Filter> filters = kFilters[i];
    if (target == SavePalette) filters = {pal16 ? kPal16 : kPal32, pal16 ? kPal32 : kPal16};
    if (target == SaveNametable)
        for (const NamForm& f : namForms) filters.push_back(f.filter);
    const std::string title = std::string("Save ") + kTargetNames[i] + " As";
    dialogs::requestSaveAs(title.c_str(), filters, suggestPath(target), [this, target, i, pal16, namForms](
                                                                            const std::string& chosen, int filter) {
        if (chosen.empty()) {
            // Cancel means the user is not done: the dialogs still queued behind this one are
            // not shown, and a New or Quit waiting for the saves is dropped.
            saveQueue.clear();
            dropPendingAfterSave();
            return;
        }
        std::string path = chosen;
        if (nes::lowerExt(path).empty()) path += kTargetExt[i];
        // The form chosen goes to the save, never into the document before it: a save that makes its
        // file hold another set is an undo step, which keeps the form the binding had.
        const int palBytes = target == SavePalette && filter >= 0 ? ((filter == 0) == pal16 ? 16 : 32) : 0;
        const bool namPicked = target == SaveNametable && filter >= 0 && filter < (int)namForms.size();
        const int namPacking = namPicked ? namForms[(size_t)filter].packing : -1;
        const int namSize = namPicked ? namForms[(size_t)filter].size : 0;
        saveTarget(target, path, namPacking, namSize, palBytes);
    });
}

std::string Editor::linkChangeWords(const std::string& path, const nes::WriteCheck& check) const {
    const nes::FileLook& look = check.look;
    const LinkWords words = linkWordsOf(doc, path, look);
    const std::string &name = words.name, &target = words.target, &standing = words.standing;
    const std::string was = check.wasLink.empty()
                                ? "it was no link when it was last opened or saved here"
                                : "it led to " + nativePath(check.wasLink) + " when it was last opened or saved here";
    const std::string now = !look.link.empty() ? name + " is now a link to " + target + standing
                            : look.kind == nes::FileLook::Missing ? name + " is no longer a link, and nothing stands there"
                            : look.kind == nes::FileLook::Other   ? name + " is no longer a link: it is " + look.what
                                                                  : name + " is no longer a link";
    return now + "; " + was;
}

std::string Editor::sideOfferLinkWords(nes::DocFile kind) const {
    // The link rule Save All applies, at the reopen: a side file that became a link, or whose link
    // leads elsewhere now, is named with where it leads in the offer itself.
    const nes::WriteCheck check = nes::checkWrite(doc, kind, doc.path(kind));
    if (check.risk != nes::WriteRisk::LinkChanged) return {};
    return linkChangeWords(doc.path(kind), check) + ". Save All asks before writing through it, whichever you choose.";
}

bool Editor::takeFileContent(nes::DocFile kind) {
    std::string message;
    ntSelCommit();
    if (!nes::loadSideFile(doc, kind, doc.path(kind), message)) {
        showError(nes::shortText(fileName(doc.path(kind))) + ": " + message);
        return false;
    }
    afterDocumentReplaced();
    return true;
}

Editor::GateWords Editor::gateWords(const std::string& path, const nes::WriteCheck& check, bool duringSave) const {
    GateWords w;
    const nes::FileLook& look = check.look;
    w.canWrite = check.risk == nes::WriteRisk::HardLinked ? check.everyNameKnown()
                 : look.kind == nes::FileLook::Regular || look.kind == nes::FileLook::Missing ||
                     look.kind == nes::FileLook::Unread;
    const LinkWords words = linkWordsOf(doc, path, look);
    const std::string &name = words.name, &target = words.target, &standing = words.standing;
    const std::string through = look.link.empty() ? name : name + " (a link to " + target + ")";
    switch (check.risk) {
        case nes::WriteRisk::None:
        case nes::WriteRisk::Changed:
            w.question = through + (duringSave ? " was changed by another program while Pixaroon was saving it, so it "
                                                 "was left as it is. Saving now would replace that change."
                                               : " was changed outside Pixaroon since it was last opened or saved here. "
                                                 "Saving now would replace that change.");
            w.notSaved = "it was changed outside the editor";
            break;
        case nes::WriteRisk::AsFound: {
            // The project (often one from an earlier version) keeps no record of what the file held:
            // what differs is all that can be told.
            const std::string& differs = check.differs;
            w.question = through + " holds other content than the project's copy" + (differs.empty() ? "" : " (" + differs + ")") +
                         ". The project keeps no record of what the file held when it was saved, so Pixaroon can't "
                         "tell whether it was changed outside. Saving now would replace the file's content.";
            w.notSaved = "it holds other content than the project's copy" + (differs.empty() ? "" : " (" + differs + ")");
            break;
        }
        case nes::WriteRisk::LinkChanged: {
            w.question = linkChangeWords(path, check) + ". " +
                         (look.kind == nes::FileLook::Regular  ? "Saving now would write over that file."
                          : look.kind == nes::FileLook::Missing ? "Saving now would make that file."
                                                                : "Pixaroon writes only over plain files: Save As "
                                                                  "writes the part to another file.");
            w.notSaved = look.link.empty() ? "it is no longer a link" : "it is now a link to " + nes::shortText(target, 160) + standing;
            break;
        }
        case nes::WriteRisk::NoTarget:
            w.question = name + " is a link to " + target + ", which is not there. Saving now would make that file.";
            w.notSaved = "it is a link to " + nes::shortText(target, 160) + ", which is not there";
            break;
        case nes::WriteRisk::NotPlain:
            w.question = name + (look.link.empty() ? " is " + look.what : " is a link to " + target + standing) +
                         ". Pixaroon writes only over plain files: Save As writes the part to another file.";
            w.notSaved = look.link.empty() ? "it is " + look.what : "it is a link to " + nes::shortText(target, 160) + standing;
            break;
        case nes::WriteRisk::Unread:
            // Nothing tells whether another program changed it: its content is what the gate can't see.
            w.question = through + " can't be read (" + look.what +
                         "), so Pixaroon can't tell whether another program changed it. Saving now would replace it.";
            w.notSaved = "it can't be read (" + nes::shortText(look.what, 160) + ")";
            break;
        case nes::WriteRisk::Unreachable:
            w.question = through + " can't be looked at (" + look.what +
                         "). Pixaroon writes only over a file it has looked at: Save As writes the part to another file.";
            w.notSaved = "it can't be looked at (" + nes::shortText(look.what, 160) + ")";
            break;
        case nes::WriteRisk::FolderChanged: {
            const bool outside = nes::folderOutsideProject(doc, look.folder);
            w.question = name + " is now in " + nativePath(look.folder) + (outside ? ", outside the project's folder" : "") +
                         ": a folder on its path was replaced, or became a link, since it was last opened or saved here, "
                         "when it was in " + nativePath(check.wasFolder) + ". " +
                         (look.kind == nes::FileLook::Missing ? "Saving now would make the file there."
                                                              : "Saving now would write there.");
            w.notSaved = "it is now in " + nes::shortText(nativePath(look.folder), 160);
            break;
        }
        case nes::WriteRisk::HardLinked: {
            w.question = (duringSave ? name + " changed while Pixaroon was saving it, so it was left as it is. " : std::string()) +
                         namesWords(doc, path, look) + " " +
                         (check.everyNameKnown()
                              ? "Writing into every name puts the save into all of them, in place: a program stopped "
                                "half-way leaves them all half written. Saving as a file of its own writes a new " +
                                    name + ", and the other names keep what they hold now."
                              : std::string(check.wasNames == 0 ? "Pixaroon has no record of the names it had when it was opened"
                                                                : check.wasNames == 1 ? "It had no other name when it was last opened or saved here"
                                                                                      : "It had " + std::to_string(check.wasNames - 1) +
                                                                                            " other names when it was last opened or saved here") +
                                    ", and Pixaroon never writes through a name that appeared since (a backup or a "
                                    "deduplicating tool may have made it). Saving as a file of its own writes a new " +
                                    name + ", and the other names keep what they hold now.");
            const uint64_t others = look.names - 1;
            w.notSaved = "it shares its data with " + (others == 1 ? std::string("another name (a hard link)")
                                                                   : std::to_string(others) + " other names (hard links)");
            break;
        }
    }
    return w;
}

void Editor::askOutsideChange(SaveTarget t, const std::string& path, int namPacking, int namSize, int palBytes,
                              nes::WriteCheck check, bool duringSave, bool exportSet, const std::string& keptAs) {
    OutsideChange ask;
    ask.target = t;
    ask.path = path;
    ask.namPacking = namPacking;
    ask.namSize = namSize;
    ask.palBytes = palBytes;
    ask.exportSet = exportSet;
    // An export is none of a Save All's targets, whenever its dialog is answered.
    ask.fromQueue = saveReport.has_value() && !exportSet;
    // What changed under a save that was under way is a change made outside, whatever it is now.
    if (duringSave && check.risk == nes::WriteRisk::None) check.risk = nes::WriteRisk::Changed;
    const nes::FileLook& look = check.look;
    GateWords words = gateWords(path, check, duringSave);
    ask.question = std::move(words.question);
    ask.notSaved = std::move(words.notSaved);
    ask.canWrite = words.canWrite;
    // A nametable file whose screen was deleted has no screen to take its content into, nor a
    // palette file whose set was deleted a set. A file with other names holds what the editor saw.
    ask.canTake = !exportSet && t != SaveProject && look.kind == nes::FileLook::Regular && check.risk != nes::WriteRisk::HardLinked &&
                  (t != SaveNametable || nes::namFileScreen(doc.state)) && (t != SavePalette || nes::palFileSet(doc.state));
    if (!keptAs.empty()) {
        // What another program put there, or wrote into the save, as it went in: kept, and said where.
        const std::string kept = nes::shortText(fileName(keptAs));
        ask.keptAs = keptAs;
        ask.question += " What another program put there at the same moment is kept beside it as " + kept + ".";
        ask.notSaved += "; what another program put there at the same moment is kept beside it as " + kept;
    }
    ask.check = std::move(check);
    ask.askedIn = AskedIn::now(doc);
    // The file no longer holds what the editor last saw there: the part is in no file until the
    // answer writes it or takes the file's content, so its mark stops calling it saved.
    doc.savedState[targetIndex(t)] = 0;
    doc.dirty(nes::DocFile(t)) = 1;
    if (ask.fromQueue) saveQueue.insert(saveQueue.begin(), t);
    outsideChange = std::move(ask);
    outsideChangePending = true;
}

void Editor::answerOutsideChange(int answer) {
    if (!outsideChange) return;
    const OutsideChange ask = *outsideChange;
    outsideChange.reset();
    outsideChangePending = false;  // answered before its popup opened (a key, a test): it opens no more
    if (ask.fromQueue && !saveQueue.empty() && saveQueue.front() == ask.target) saveQueue.erase(saveQueue.begin());
    const std::string name = fileName(ask.path);
    // The answer is about the document the question showed: another one, or this one changed since,
    // is neither written into the file it named nor replaced by the file's content.
    const std::string changed = ask.askedIn.changedSince(doc);
    const bool names = ask.check.risk == nes::WriteRisk::HardLinked;
    if ((answer == 0 || answer == 1 || (answer == 3 && names)) && !changed.empty()) {
        stopSaves();
        const std::string why = (answer == 0 ? name + " not saved: " : name + "'s content not taken: ") + changed + ".";
        applog::line("Answer not applied: " + why);
        if (saveReport) saveReport->problem = why;
        else setStatus(why);
        return;
    }
    if ((answer == 0 && ask.canWrite) || (answer == 3 && names)) {
        // Written now, with the form the save asked for, while the file is still what the question
        // showed (and has the names it showed); the queue goes on behind it.
        outsideConfirmedPath = ask.path;
        outsideConfirmedLook = ask.check.look;
        outsideConfirmedNames = !names ? 0 : answer == 0 ? 1 : 2;
        if (ask.exportSet ? !exportPaletteSetTo(ask.path)
                          : !saveTarget(ask.target, ask.path, ask.namPacking, ask.namSize, ask.palBytes)) {
            if (!ask.exportSet && !outsideChange) stopSaves();
        } else if (!ask.keptAs.empty()) {
            // What another program put there when the save stopped is still beside the file: said again.
            const std::string kept = nes::shortText(fileName(ask.keptAs));
            if (saveReport) saveReport->notes.emplace_back(kept, "kept beside " + name + ": another program put it there as a save went in");
            else setStatus(statusText + " " + kept + " is kept beside it: another program put it there as a save went in.");
        }
        outsideConfirmedPath.clear();
        outsideConfirmedLook.reset();
        outsideConfirmedNames = 0;
        return;
    }
    if (answer == 1 && ask.canTake && takeFileContent(nes::DocFile(ask.target))) {
        // The file's content replaced the user's edits to it (undo brings them back): a New or Quit
        // that waited for the saves is given up, so the user sees what was taken and decides again.
        dropPendingAfterSave();
        const bool changed = ask.check.risk == nes::WriteRisk::Changed || ask.check.risk == nes::WriteRisk::None;
        if (saveReport)
            saveReport->notes.emplace_back(name, changed ? "took the file's content, changed outside the editor"
                                                         : "took the file's content");
        else setStatus("Took " + name + "'s content" + (changed ? ", changed outside the editor." : "."));
        return;
    }
    if (ask.exportSet) {
        // The export alone is given up: a Save All under way is none of its business.
        setStatus(name + " not exported: " + ask.notSaved + ".");
        return;
    }
    // Cancelled, or the file could not be taken: nothing more is written, and a New or Quit that
    // waited for the saves waits no longer.
    stopSaves();
    const std::string why = name + " not saved: " + ask.notSaved + ".";
    if (saveReport) saveReport->problem = why;
    else setStatus(why);
}

// =============================================================================================
// [Suggest]

std::string Editor::suggestPath(SaveTarget target) const {
    const int i = targetIndex(target);
    const std::string& own = pathFor(target);
    if (!own.empty()) return nativePath(own);
    const std::string session = sessionPath();
    const std::string* sources[5] = {target == SaveProject ? nullptr : &doc.projectPath, &doc.chrPath, &doc.namPath,
                                     &doc.palPath, &session};
    for (const std::string* s : sources)
        if (s && !s->empty()) return nativePath(replaceExtension(*s, kTargetExt[i]));
    const std::string name = std::string("untitled") + kTargetExt[i];
    if (!projectsFolder.empty()) return nativePath(toUtf8(fsPath(projectsFolder) / name));
    return name;
}

std::string Editor::defaultDir() const {
    for (const std::string* s : {&doc.projectPath, &doc.chrPath, &doc.namPath, &doc.palPath})
        if (!s->empty()) return nativePath(parentFolder(*s));
    return nativePath(projectsFolder);
}

// =============================================================================================
// [Pending]

void Editor::actionNew() {
    // New replaces the document; the ROM window keeps its image.
    if (documentUnsaved()) {
        askUnsaved(1);
        return;
    }
    pendingAction = 1;
    runPending();
}

void Editor::askUnsaved(int action) {
    pendingAction = action;
    unsavedPending = true;
    unsavedAskedIn = AskedIn::now(doc);
}

void Editor::answerUnsaved(int answer) {
    unsavedPending = false;  // answered before its popup opened: it opens no more
    if (answer == 2) {
        // The work on show stays, and what waited to replace it goes.
        pendingAction = 0;
        dropPendingOpen(true);
        return;
    }
    // Saved or discarded is said of the document the question listed: over another one, or this
    // one changed since, the New, Quit or open does not go ahead: the user opens the project again
    // to be asked about what is on show now.
    const std::string changed = unsavedAskedIn.changedSince(doc);
    if (!changed.empty()) {
        const int action = pendingAction;
        pendingAction = 0;
        dropPendingOpen(false);
        setStatus(pendingName(action) + " stopped: " + changed + ". Nothing was saved or discarded.");
        return;
    }
    if (answer == 0) {
        resumeAfterSave = true;
        actionSaveAll();
    } else {
        runPending();
    }
}

std::string Editor::notOpenedWords() const {
    // Names what waited to open: the files of a held open, or a session read and what came after it.
    std::vector<std::string> names;
    for (const OpenRequest& f : pendingOpen) names.push_back(fileName(f.path));
    bool more = false;
    if (nexxt.landed) {
        names.push_back(fileName(nexxt.landed->job.path));
        more = !nexxt.landed->after.empty();
    }
    if (names.empty()) return {};
    if (more) return nes::nameList(names) + " and the files opened after it were not opened: the work on show stays.";
    return nes::nameList(names) + (names.size() == 1 ? " was" : " were") + " not opened: the work on show stays.";
}

void Editor::dropPendingOpen(bool say, const std::string& before) {
    const std::string words = notOpenedWords();
    pendingOpen.clear();
    dropLandedSession(false);
    if (!say || words.empty()) return;
    setStatus(before.empty() ? words : before + (before.back() == '.' ? " " : ". ") + words);
}

void Editor::runPending() {
    const int action = pendingAction;
    pendingAction = 0;
    if (action == 1) {
        ntSelCommit();
        doc.reset();
        ntWin.ntSel.mask.clear();
        ++doc.revision;
        afterDocumentReplaced();
        gameProjectReplaced();
        curTile = curBank = 0;
        playing = false;
        activeCanvas = 0;
        curSpriteIndex = -1;
        curFrame = 0;
        curSpriteLayer = 0;
        setStatus("New project.");
    } else if (action == 2) {
        quitRequested = true;
        // Nothing opens in a program that is closing.
        openAfterPending.clear();
        droppedPaths.clear();
    } else if (action == 3) {
        // The project open that waited for the question; saved or discarded, it goes ahead now.
        std::vector<OpenRequest> files = std::move(pendingOpen);
        pendingOpen.clear();
        openOverUnsaved = true;
        openFiles(files);
        openOverUnsaved = false;
    } else if (action == 4 && nexxt.landed) {
        // The session read that waited for the question; saved or discarded, it goes ahead now.
        NexxtState::Landed landed = std::move(*nexxt.landed);
        nexxt.landed.reset();
        landSession(std::move(landed));
    }
}

void Editor::addRecentProject(const std::string& path) {
    recentProjects.erase(std::remove(recentProjects.begin(), recentProjects.end(), path), recentProjects.end());
    recentProjects.insert(recentProjects.begin(), path);
    if (recentProjects.size() > 10) recentProjects.resize(10);
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}
