// ROM / binary view, emulator dumps and NEXXT files.
//
// Sections:
//   NEXXT     the session export, the metasprite bank import and export
//   Dumps     the Import Emulator Dump window: files, preview and the import
//   ROM       the ROM / Binary window: opening, pages of tiles, CHR in and out, saving
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "editor/import_parts.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/names.h"
#include "nes/nexxt.h"
#include "nes/palanim.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "nes/sprite_export.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Call it straight after the widget it belongs to, since it asks about the last item drawn.
// Disabled widgets show their tip too, which matters for the many controls here that are greyed
// out until a dump or ROM offers something. The text goes through "%s", so a percent sign in a tip
// is printed rather than read as a format.
void hoverTip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// File offsets as the window shows them: "$" and at least six upper-case hex digits.
std::string hex(uint64_t v) {
    // The longest result is "$", sixteen digits and the terminator, 18 bytes, so 32 holds any
    // 64-bit value. The six is a minimum width: 0x10 reads $000010, while an offset past $FFFFFF
    // simply grows longer.
    char buf[32];
    std::snprintf(buf, sizeof buf, "$%06llX", (unsigned long long)v);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NEXXT
// ---------------------------------------------------------------------------------------------

void Editor::actionExportNss() {
    // The lambda captures only the editor, so the build and the document are read when it runs,
    // not when the menu item is picked. It returns the file's bytes and adds to ending, which is
    // assembled as a run of sentences: every optional part brings its own leading space.
    requestDataExport("Export NEXXT Session", "NEXXT session", "nss", "session.nss",
                      [this](const std::string&, std::string& ending) {
                          const nes::MetaBuild& build = currentBuild();
                          // The true colours, never a palette preview's.
                          const nes::DocState& state = nes::realState(doc);
                          nes::NssExportReport report;
                          const std::string text = nes::exportNss(state, &build, &report);
                          ending = ". Sprite palettes are in NEXXT's palette set ";
                          // The bank index becomes a letter, 0 giving A and 3 giving D.
                          ending += char('A' + report.spritePaletteBank);
                          if (report.spriteColoursLost > 0)
                              ending += ", which differs in " + std::to_string(report.spriteColoursLost) + " sprite colour" +
                                        (report.spriteColoursLost == 1 ? "" : "s") +
                                        " (four palette sets fill NEXXT's four banks)";
                          ending += ".";
                          // The screens' tiles are never given to sprites: what has no room is left out,
                          // counted by the session's own bank (not the sprite build's, whose overflow
                          // says nothing of the frames that keep their entries).
                          if (report.metaspritesLeftOut > 0)
                              ending += " " + std::to_string(report.metaspritesLeftOut) + " metasprite" +
                                        (report.metaspritesLeftOut == 1 ? " was" : "s were") + " left empty: " +
                                        (report.metaspritesLeftOut == 1 ? "it needs " : "they need ") +
                                        std::to_string(report.tilesWanted) + " new tile" +
                                        (report.tilesWanted == 1 ? "" : "s") + " and bank " +
                                        std::to_string(report.spriteTileBank) + " has " +
                                        std::to_string(report.tilesFree) +
                                        " free beside the tiles the screens and the other metasprites use.";
                          ending += nes::metaspriteFitText(report.fit);
                          // A map holds 16 x 16 screens: a larger session's name table was cut on the way in.
                          if (state.nssWidth > report.nameW || state.nssHeight > report.nameH)
                              ending += " The name table is " + std::to_string(report.nameW) + "x" +
                                        std::to_string(report.nameH) + " tiles; the session it came from had " +
                                        std::to_string(state.nssWidth) + "x" + std::to_string(state.nssHeight) + ".";
                          return std::vector<unsigned char>(text.begin(), text.end());
                      });
}

// A build with an error is refused before the dialog opens, so nobody picks a file name for an
// export that can't be made. exportMsbTo then asks for the build again once a name has been
// chosen, so the bytes come from the document as it is at that point.
void Editor::actionExportMsb() {
    const nes::MetaBuild& build = currentBuild();
    if (!build.error.empty()) {
        showError(build.error);
        return;
    }
    const std::string folder = defaultDir();
    // Without a default folder the bare file name is proposed. With one, the two parts are joined
    // as file system paths and turned back into UTF-8, which keeps folder names outside ASCII
    // intact.
    const std::string proposed = folder.empty() ? std::string("sprites.msb") : toUtf8(fsPath(folder) / fsPath("sprites.msb"));
    dialogs::requestSave("Export Metasprite Bank", {{"NEXXT metasprite bank", "msb"}}, proposed, [this](const std::string& chosen) {
        // An empty name means the dialog was cancelled.
        if (!chosen.empty()) exportMsbTo(nes::withDefaultExtension(chosen, "msb"));
    });
}

// Encodes the bank at once and parks it in nexxt.msbAsk together with the status line for it. A
// bank that fits whole is written straight away through answerMsbExport; otherwise
// drawMsbExportQuestion asks first. As the bytes are made here, an answer given later writes
// exactly the bank the question described, whatever has happened to the document since.
void Editor::exportMsbTo(const std::string& path) {
    std::vector<std::string> names;
    nes::MetaspriteFit fit;
    const nes::MetaBuild& build = currentBuild();
    // The grid point of the file the sprites came from, while every piece fits around it; a
    // metasprite the user didn't change keeps the pieces it was read with.
    std::vector<unsigned char> bytes =
        nes::exportMsb(build, &names, &fit, doc.state.nssGridX, doc.state.nssGridY, &doc.state);
    // Pieces are lost where a metasprite was cut. With 100 pieces in all and one frame cut from 70
    // to 64, lost is 6, written is 94, and the status says "94 of the 100 pieces".
    int lost = 0;
    for (const nes::MetaspriteCut& c : fit.cut) lost += c.pieces - c.kept;
    const int written = fit.pieces - lost;
    // A frame written as it was read names the CHR's own tiles; a frame built anew names the
    // build's. Only where one of those shows another picture is there anything to build: advice
    // to build otherwise would lay the bank out anew, moving tiles the game's metasprites use.
    const bool tilesMatch = fit.tilesMissing == 0;
    const std::string pieces = lost == 0 ? std::to_string(fit.pieces) + (fit.pieces == 1 ? " piece" : " pieces")
                                         : std::to_string(written) + " of the " + std::to_string(fit.pieces) + " pieces";
    std::string status = "Exported " + std::to_string(names.size()) + " metasprites (one per frame, " + pieces + ") to " +
                         nes::fileNamePart(path) + "." + (tilesMatch ? "" : " Build tiles into CHR so the tiles match.") +
                         nes::metaspriteFitText(fit);
    // The question is left empty here and filled in below when one is needed. Path, bytes and
    // status travel together, so answerMsbExport needs nothing from the document.
    NexxtState::MsbExport job{path, std::move(bytes), std::string(), std::move(status)};
    // Frames left out count as a loss too, even when every piece of the written frames fits.
    if (lost == 0 && fit.framesLeftOut == 0) {
        nexxt.msbAsk = std::move(job);
        answerMsbExport(true);
        return;
    }
    // Said before anything is written: the user may rather make room than lose pieces.
    job.question = (lost == 0 ? std::string()
                              : std::to_string(lost) + " of the " + std::to_string(fit.pieces) +
                                    (fit.pieces == 1 ? " piece" : " pieces") + " can't be written to " +
                                    nes::fileNamePart(path) + ".") +
                   nes::metaspriteFitText(fit) + " Export the rest?";
    // metaspriteFitText is made for appending and so starts with a space. When no piece count
    // comes before it, that space would open the question.
    if (!job.question.empty() && job.question[0] == ' ') job.question.erase(0, 1);
    nexxt.msbAsk = std::move(job);
    // Tells drawMsbExportQuestion that this question has no popup yet. The popup is opened there,
    // because ImGui ties OpenPopup and BeginPopupModal together through the ID stack of the window
    // being drawn.
    nexxt.msbAskOpen = false;
}

// Ends the export parked by exportMsbTo, by writing it or by dropping it. It does nothing when no
// export is waiting, so a second answer to the same question has no effect.
void Editor::answerMsbExport(bool write) {
    if (!nexxt.msbAsk) return;
    // Moving the value out leaves the optional engaged, so the reset is what really ends the
    // question. It comes before the write, so a failed write doesn't leave the question standing.
    const NexxtState::MsbExport job = std::move(*nexxt.msbAsk);
    nexxt.msbAsk.reset();
    if (!write) {
        setStatus("Nothing exported.");
        return;
    }
    std::string message;
    if (!nes::writeFile(job.path, job.bytes, message)) {
        showError(message);
        return;
    }
    setStatus(job.status);
}

// Runs every frame. The popup opens once for a question, and msbAskOpen remembers that between
// frames.
void Editor::drawMsbExportQuestion() {
    const char* title = "Export Metasprite Bank##msbask";
    if (nexxt.msbAsk && !nexxt.msbAskOpen) {
        ImGui::OpenPopup(title);
        nexxt.msbAskOpen = true;
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The popup can still be up when its question is gone. It closes here before anything below
    // reads the question.
    if (!nexxt.msbAsk) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // An auto-resizing window has no width of its own to wrap at, so the wrap position is set by
    // hand, in font sizes to follow the text scale.
    ImGui::PushTextWrapPos(30.0f * ImGui::GetFontSize());
    ImGui::TextUnformatted(nexxt.msbAsk->question.c_str());
    ImGui::PopTextWrapPos();
    // -1 means no answer in this frame, 0 cancels and 1 exports the rest. Acting on it after the
    // buttons keeps both of them drawn in the frame of the click.
    int answer = -1;
    if (ImGui::Button("Export the rest", ImVec2(140, 0))) answer = 1;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) answer = 0;
    if (answer >= 0) {
        ImGui::CloseCurrentPopup();
        nexxt.msbAskOpen = false;
        answerMsbExport(answer == 1);
    }
    ImGui::EndPopup();
}

namespace {

// A metasprite bank file read and drawn: at most 256 metasprites of 64 pieces each from a copy of
// the CHR, which takes a while, so it runs on a worker. hw is the document's sprite mode.
NexxtBankRead readMsbBank(const std::string& path, const nes::Chr& chr, const nes::SpriteHwSettings& hw) {
    NexxtBankRead r;
    r.tall = hw.tall;
    std::vector<unsigned char> bytes;
    // The limit is one byte above kMsbBytes, so a file that is one byte too long still reaches
    // importMsb, whose own error text is then passed on to the user.
    if (!nes::readFile(path, bytes, nes::kMsbBytes + 1)) {
        r.error = "Could not read " + path;
        return r;
    }
    std::vector<uint8_t> data;
    int ox = 0, oy = 0;
    if (!nes::importMsb(bytes, data, ox, oy, r.error)) return r;
    r.gridX = ox, r.gridY = oy;
    const std::string stem = nes::withoutExtension(nes::fileNamePart(path));
    std::vector<std::string> names;
    // Names go by position in the bank: hero.msb gives "hero 0" to "hero 255". All 256 are made up
    // front, so a name still tells the slot of its metasprite when other slots are empty.
    for (int i = 0; i < 256; ++i) names.push_back(stem + " " + std::to_string(i));
    // A bank file does not say which CHR bank its tiles are in: the sprite bank unless another of
    // banks 0 and 1 draws more of the metasprites, and never a bank the CHR lacks.
    const int banks = std::max(1, chr.banks);
    // In 8x16 mode the hardware takes the pattern table from bit 0 of the tile number, so there is
    // no single bank to guess and the document's own is only brought into range: bank 5 with a CHR
    // of 2 banks becomes bank 1. In 8x8 mode the guess starts from the document's bank.
    r.bank = hw.tall ? std::clamp(hw.bank, 0, banks - 1) : nes::guessSpriteBank(data.data(), chr, hw.bank);
    r.sprites = nes::metaspritesToSprites(data.data(), ox, oy, chr, r.bank, hw.tall, names, &r.clipped);
    // Reported as an error so that takeMsbRead can rely on at least one sprite when it selects the
    // last one added.
    if (r.sprites.empty()) {
        r.error = "The metasprite bank is empty.";
        return r;
    }
    // Pieces whose tiles the CHR holds no art for (a CHR smaller than the one they were drawn
    // with) come in blank: the status line says so, or the sprites look lost.
    r.blank = nes::blankMetaEntries(data.data(), chr, r.bank, hw.tall);
    return r;
}

}  // namespace

// Starts reading a bank on a worker, or queues it while another is being read. True means started
// or queued, not imported: the sprites, or the error of the read, arrive later through nexxtPoll
// and takeMsbRead. False means the worker could not be started.
bool Editor::importMsbFile(const std::string& path, std::string& error) {
    // The project's identity goes with the path, so a result that arrives after another project
    // was opened can be recognised and dropped.
    const NexxtState::Job job{path, doc.identity};
    if (nexxt.bank.valid()) {
        nexxt.banksNext.push_back(job);
        return true;
    }
    try {
        // The worker gets its own copies of the CHR and the sprite settings. It never touches the
        // document, which the user may go on editing meanwhile.
        nexxt.bank = importRunDetached([path, chr = doc.state.chr, hw = doc.state.spriteHw, starts = nexxt.jobStarts] {
            if (starts) starts();
            return readMsbBank(path, chr, hw);
        });
    } catch (const std::exception& ex) {
        error = std::string("Could not read the metasprite bank: ") + ex.what();
        return false;
    }
    // Set after the launch has succeeded. The job describes the read in nexxt.bank, and nexxtPoll
    // hands the two on together.
    nexxt.bankJob = job;
    return true;
}

namespace {
std::string droppedBank(const std::string& path) {
    return droppedResultText("the metasprite bank " + nes::fileNamePart(path), "opened in");
}
}  // namespace

// Reads and parses a session on a worker, with the files to be opened once it has landed. Problems
// with the file come back in the result's error field; an exception thrown in the worker travels
// through the future and is caught in nexxtPoll.
void Editor::importSessionFile(const std::string& path, std::vector<OpenRequest> after) {
    // These files go ahead of those already waiting, in their own order: a and b added while c
    // waits gives a, b, c.
    nexxt.openAfter.insert(nexxt.openAfter.begin(), after.begin(), after.end());
    try {
        nexxt.session = importRunDetached([path, starts = nexxt.jobStarts] {
            if (starts) starts();
            NexxtSessionRead r;
            std::vector<unsigned char> bytes;
            if (!nes::readFile(path, bytes, nes::kNssMaxBytes)) r.error = "could not read";
            else nes::importNss(std::string(bytes.begin(), bytes.end()), r.state, r.error, &r.summary);
            return r;
        });
    } catch (const std::exception& ex) {
        showError(nes::fileNamePart(path) + ": " + ex.what());
        return;
    }
    nexxt.sessionJob = {path, doc.identity};
}

// Lands finished reads, looping until none is ready. Without wait it only looks; with wait it
// blocks on every read under way, including queued banks as each gets its turn. When both kinds
// are ready the bank goes first. A question on screen ends the call before any future is touched,
// so the results stay there for a later poll.
void Editor::nexxtPoll(bool wait) {
    for (;;) {
        // Waiting zero seconds asks whether the result is there without stopping the frame. With
        // wait any valid future counts as ready, and the get below does the blocking.
        const bool bankReady = nexxt.bank.valid() && (wait || nexxt.bank.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        const bool sessionReady =
            nexxt.session.valid() && (wait || nexxt.session.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        // A session replaces the document and a bank adds to it: neither lands under a question
        // about the document, whose answer would act on what it brought.
        if ((bankReady || sessionReady) && holdForQuestion()) return;
        if (bankReady) {
            NexxtBankRead r;
            try {
                // get rethrows whatever the worker threw. It becomes an ordinary read error here,
                // so takeMsbRead has a single way to report failure.
                r = nexxt.bank.get();
            } catch (const std::exception& ex) {
                r.error = std::string("Could not read the metasprite bank: ") + ex.what();
            }
            // The slot must be empty before the queue is looked at: importMsbFile would otherwise
            // take the finished read for a running one and put the next job back in the queue.
            nexxt.bank = std::future<NexxtBankRead>();
            takeMsbRead(nexxt.bankJob, std::move(r));
            // Then the next one asked for, in the project it was asked for in.
            while (!nexxt.bank.valid() && !nexxt.banksNext.empty()) {
                // Copied before the pop, which destroys the front element. The loop carries on
                // past jobs that are dropped or fail to start, and stops as soon as one is
                // running. Its CHR copy is taken at that moment, after the previous bank has
                // landed.
                const NexxtState::Job next = nexxt.banksNext.front();
                nexxt.banksNext.pop_front();
                std::string error;
                if (next.project != doc.identity) setResultStatus(droppedBank(next.path));
                else if (!importMsbFile(next.path, error)) showError(error);
            }
        } else if (sessionReady) {
            NexxtSessionRead r;
            try {
                r = nexxt.session.get();
            } catch (const std::exception& ex) {
                r.error = ex.what();
            }
            nexxt.session = std::future<NexxtSessionRead>();
            takeSessionRead(nexxt.sessionJob, std::move(r));
        } else {
            return;
        }
    }
}

// Decides what becomes of a finished session: dropped when the project it was opened in is gone,
// parked behind the unsaved-work question, or landed at once.
void Editor::takeSessionRead(const NexxtState::Job& job, NexxtSessionRead&& r) {
    const std::string name = nes::fileNamePart(job.path);
    // The waiting files belong to this session from here on. Emptying the shared list now keeps
    // them from being carried over to another session, whichever way this one ends.
    std::vector<OpenRequest> after = std::move(nexxt.openAfter);
    nexxt.openAfter.clear();
    // Another project took the place of the one it was opened in: the session would replace that
    // one, and the files after it would open into it, neither of which the user asked for.
    if (job.project != doc.identity) {
        setResultStatus(
            droppedResultText("the session " + name + (after.empty() ? "" : " and the files opened after it"), "opened in"));
        return;
    }
    // The session replaces the whole document: work of it in no file is asked about first, as a
    // project open asks, and the read waits for the answer.
    if (r.error.empty() && documentUnsaved()) {
        // A failed read doesn't come this way, as it replaces nothing and landSession merely shows
        // its error. The read is parked with its files before the question goes up, so it is in
        // place whatever the answer. dropLandedSession is what throws it away.
        nexxt.landed = NexxtState::Landed{job, std::move(r), std::move(after)};
        askUnsaved(4);
        return;
    }
    landSession(NexxtState::Landed{job, std::move(r), std::move(after)});
}

// Shows the read's error or adopts its document, then opens the files that were waiting for it.
// The rest gathers the messages, because openFiles can put up an error of its own over one that is
// still on show.
void Editor::landSession(NexxtState::Landed&& landed) {
    // These refer into landed. Adopting the session moves only the state out, so the error and the
    // summary can still be read further down.
    const NexxtState::Job& job = landed.job;
    NexxtSessionRead& r = landed.read;
    const std::string name = nes::fileNamePart(job.path);
    // A failure joins the message of its batch still showing.
    if (!r.error.empty()) showError((errorPending ? errorText : std::string()) + name + ": " + r.error + "\n");
    else adoptSession(job.path, std::move(r.state));
    const bool failed = !r.error.empty();
    // The error text on show before the files are opened. It is compared with the text afterwards
    // to tell whether opening them brought a new message.
    const std::string pending = errorPending ? errorText : std::string();
    if (!landed.after.empty()) {
        // The files opened after the session open into it: what they replace came from the session
        // file a moment ago. After a failed read they open into the document as any open does.
        const bool consent = openOverUnsaved;
        // The permission holds for this one batch and the former value is put back after it, so
        // later opens ask as usual.
        openOverUnsaved = !failed;
        openFiles(landed.after);
        openOverUnsaved = consent;
    }
    // If the session's error was "a.nss: could not read" and opening the next file replaced it
    // with another, both are shown, the earlier first. Equal text means nothing new was reported,
    // and joining would print the same message twice.
    if (!pending.empty() && errorPending && errorText != pending) showError(pending + errorText);
    // Set last, so the session's summary is not covered by a status that opening the other files
    // has set.
    if (!failed) setResultStatus("Imported " + name + ": " + r.summary + ". Save it as a Pixaroon project to keep everything.");
}

// Gives up a session parked by takeSessionRead, along with the files waiting for it. With say
// false this happens without a status line.
void Editor::dropLandedSession(bool say) {
    if (!nexxt.landed) return;
    // Both facts for the message are taken before the reset, which destroys the job and the file
    // list.
    const std::string name = nes::fileNamePart(nexxt.landed->job.path);
    const bool after = !nexxt.landed->after.empty();
    nexxt.landed.reset();
    if (say) setStatus(name + (after ? " and the files opened after it were" : " was") + " not opened: the work on show stays.");
}

// Adds a finished bank's sprites to the document and moves the sprite bank and grid point to
// match, as one edit. The project is checked before the error, so a read that failed for a project
// no longer open is reported as dropped rather than as an error in this one.
void Editor::takeMsbRead(const NexxtState::Job& job, NexxtBankRead&& r) {
    // Asked for in a project that is no longer the open one: its sprites are not for this one.
    if (job.project != doc.identity) {
        setResultStatus(droppedBank(job.path));
        return;
    }
    if (!r.error.empty()) {
        showError(r.error);
        return;
    }
    const std::string blankNote =
        r.blank.blank == 0 ? ""
                           : " " + std::to_string(r.blank.blank) + " of the " + std::to_string(r.blank.used) +
                                 " pieces show tiles " +
                                 (r.tall ? "that are blank in the CHR." : "that are blank in bank " + std::to_string(r.bank) + ".");
    // The document's sprite bank follows, so building the tiles goes where they were found.
    doc.beginEdit(nes::EditSprite);
    // Compared before the assignment below, which would make the two equal and hide the change
    // from the status line.
    const bool moved = r.bank != doc.state.spriteHw.bank;
    doc.state.spriteHw.bank = r.bank;
    // And its grid point, so an export writes the pieces of a metasprite left as it was at the
    // bytes they were read from (the export keeps it while every piece fits around it).
    doc.state.nssGridX = r.gridX, doc.state.nssGridY = r.gridY;
    const size_t count = r.sprites.size();
    for (nes::Sprite& sp : r.sprites) doc.state.sprites.push_back(std::move(sp));
    ++doc.revision;
    // The last sprite added becomes the current one. The index is valid because readMsbBank
    // reports an empty bank as an error, which has already returned above.
    curSpriteIndex = (int)doc.state.sprites.size() - 1;
    curFrame = 0;
    setResultStatus("Imported " + std::to_string(count) + " metasprites from " + nes::fileNamePart(job.path) +
                    " as sprites (tiles from bank " + std::to_string(r.bank) + ", " + (r.tall ? "8x16" : "8x8") + " mode)." +
                    (moved ? " The sprite bank is now " + std::to_string(r.bank) + "." : "") + blankNote +
                    (r.clipped.empty() ? "" : " " + nes::metaspriteClipText(r.clipped) + "."));
}

// Makes the session the document. The floating selection must be committed while the old nametable
// is still there, and the two follow-up calls need the new document in place.
void Editor::adoptSession(const std::string& path, nes::DocState&& state) {
    // Floating nametable cells are placed on the screen they were lifted from first.
    ntSelCommit();
    nes::adoptImportedState(doc, std::move(state));
    afterDocumentReplaced();
    gameProjectReplaced();
    nexxt.sessionPath = path;
    // Read after the replacement, so the path is tied to the document the session became, not to
    // the one it replaced.
    nexxt.sessionFor = doc.identity;
}

// Nothing has to clear the stored path: once the open document has another identity, the
// comparison fails and the answer is empty.
std::string Editor::sessionPath() const { return nexxt.sessionFor == doc.identity ? nexxt.sessionPath : std::string(); }

void Editor::actionImportMsb() {
    dialogs::requestOpen("Import Metasprite Bank", {{"NEXXT metasprite bank", "msb"}}, false, defaultDir(),
                         [this](const std::vector<std::string>& paths) {
                             if (paths.empty() || paths[0].empty()) return;
                             std::string error;
                             // An error here is one of starting the read. Trouble with the file
                             // itself is shown later, by takeMsbRead.
                             if (!importMsbFile(paths[0], error)) showError(error);
                         });
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------

void Editor::actionImportDump() {
    // Set before the dialog opens, so the window is there even if no file is chosen.
    dumpWin.showDumpWindow = true;
    dialogs::requestOpen("Import Emulator Dump (select one or more files)",
                         {{"Memory dumps", "dmp,bin,ppu,oam,chr,nam,pal,sav,ram"}, {"All files", "*"}}, true, defaultDir(),
                         [this](const std::vector<std::string>& paths) { addDumpFiles(paths); });
}

// Adds files to the dump already collected, so a PPU dump and an OAM dump can arrive in separate
// rounds. A file that can't be read gets a line in the report and the others are still taken.
void Editor::addDumpFiles(const std::vector<std::string>& paths) {
    DumpWindowState& w = dumpWin;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        const std::string name = fileName(path);
        std::vector<unsigned char> bytes;
        // The largest dump the table knows is CHR of 64 banks; anything bigger is refused unread.
        if (nes::readFile(path, bytes, 64ull * 4096 * 16)) {
            std::string description;
            nes::addDumpFile(w.emuDump, bytes, name, description);
        } else {
            w.emuDump.report.push_back(name + ": could not be read");
        }
    }
    w.showDumpWindow = true;
    // The packed preview key uses bits 0 to 61 and so is never negative: -1 can't match one, and
    // the preview is drawn anew.
    w.dumpPreviewKey = -1;
    // The chosen slot is kept if it holds a nametable. Otherwise the first filled one is selected,
    // and if there is none the slot stays as it was.
    if (w.emuDump.nametables[std::min(w.dumpSlot, 3)].empty()) {
        for (int i = 0; i < 4; ++i) {
            if (!w.emuDump.nametables[i].empty()) {
                w.dumpSlot = i;
                break;
            }
        }
    }
}

// Returns the dump with tiles to draw its sprites from. When it has none and the option is on, two
// neighbouring banks of the document stand in for the two pattern tables; otherwise the copy is
// returned unchanged. It copies and may encode 512 tiles, so it is work to avoid when there are no
// sprites.
nes::EmuDump Editor::dumpForSprites() const {
    nes::EmuDump copy = dumpWin.emuDump;
    if (copy.chr.empty() && dumpWin.dumpUseTileset) {
        const nes::Chr& chr = doc.state.chr;
        const int b = std::clamp(dumpWin.dumpFromBank, 0, std::max(0, chr.banks - 1));
        // Limited to what lies from bank b to the end. With 4 banks and b at 3, 256 tiles are
        // encoded, 4096 bytes, and the resize below fills the second table with zeros, which are
        // blank tiles.
        const int count = std::min(512, chr.banks * 256 - b * 256);
        copy.chr = chr.encode(b * 256, count);
        copy.chr.resize(8192, 0);
    }
    return copy;
}

// Imports each ticked part the dump really has: tiles, palette, nametable, then sprites. There is
// one beginEdit for all of them, which makes the import a single undo step.
void Editor::applyDump() {
    DumpWindowState& w = dumpWin;
    const nes::EmuDump& d = w.emuDump;
    // Floating pixels are put down and the selection cleared before the edit begins, so they
    // belong to the state that undo returns to.
    commitFloating(grid);
    clearSelection();
    doc.editContext = "Emulator dump";
    doc.beginEdit(nes::EditTiles);
    nes::DocState& s = doc.state;
    std::string summary;

    if (w.dumpImportTiles && !d.chr.empty()) {
        const int t = std::clamp(w.dumpIntoBank, 0, 63);
        // Rounded up to whole 4 KB tables: 8192 bytes make 2, and 4100 bytes also make 2.
        const int tables = (int)((d.chr.size() + 4095) / 4096);
        // The CHR grows when the tiles reach past its end, but not beyond 64 banks. An 8 KB dump
        // into bank 62 needs exactly 64.
        if (s.chr.banks < t + tables) s.chr.setBanks(std::min(64, t + tables));
        // Counts whole tiles of 16 bytes that have room. A 16 KB dump into bank 62 holds 1024
        // tiles, but two banks take 512 and the rest is left out.
        const int count = (int)std::min<size_t>(d.chr.size() / 16, (size_t)std::max(0, s.chr.banks - t) * 256);
        // The tiles go into the active layer, not into the composited picture. The layer is looked
        // up after setBanks, when all the tiles the loop writes to exist.
        nes::Layer& layer = s.chr.layers[(size_t)std::clamp(s.chr.activeLayer, 0, (int)s.chr.layers.size() - 1)];
        for (int i = 0; i < count; ++i) {
            nes::Chr::decodeTile(&d.chr[(size_t)i * 16], layer.tiles[(size_t)(t * 256 + i)]);
            // Keeps the composited tile in step with the layer just written.
            s.chr.recomposite(t * 256 + i);
        }
        // The count may only grow here: tiles beyond the imported range stay in use.
        s.chr.tileCount = std::max(s.chr.tileCount, t * 256 + count);
        // The background follows to the table chosen as the game's, bank t or t + 1, held within
        // the CHR for a dump that filled just one bank.
        s.bgBank = std::min(t + w.dumpBgTable, s.chr.banks - 1);
        doc.chrDirty = 1;
        // The plus sign marks an import of more than one bank: 512 tiles at bank 4 read "512 tiles
        // into bank 4+".
        summary += std::to_string(count) + " tiles into bank " + std::to_string(t) + (count > 256 ? "+" : "") + ", ";
    }
    nes::Palettes pal;
    if (w.dumpImportPalette && nes::dumpPalette(d, pal)) {
        s.palettes = pal;
        doc.liveColoursChanged();
        summary += "palette, ";
    }
    nes::Nametable nt;
    if (w.dumpReplaceScreen && nes::dumpNametable(d, w.dumpSlot, nt)) {
        s.nametable = nt;
        doc.namDirty = 1;
        summary += "nametable " + std::to_string(w.dumpSlot) + ", ";
    }
    const nes::EmuDump c = dumpForSprites();
    if (w.dumpMakeSprites && !c.oam.empty() && !c.chr.empty()) {
        std::vector<nes::Sprite> made = nes::dumpSprites(c, w.dumpSpriteTable, w.dumpTallSprites, w.dumpJoinGap);
        // Taken before the new sprites are appended, so it is the index of the first of them. That
        // one is selected if any were made; otherwise the current sprite stays.
        const int first = (int)s.sprites.size();
        const size_t count = made.size();
        for (nes::Sprite& sp : made) s.sprites.push_back(std::move(sp));
        if (count) {
            curSpriteIndex = first;
            curFrame = 0;
        }
        summary += std::to_string(count) + " sprites, ";
    }
    ++doc.revision;
    // Every part ends in a comma and a space, so the last two characters are cut: "palette,
    // nametable 1, " becomes "palette, nametable 1".
    if (summary.size() > 2) summary.resize(summary.size() - 2);
    if (summary.empty()) summary = "nothing";
    setStatus("Imported from the emulator dump: " + summary + ".");
}

namespace {

// "BG tiles" / "Sprite tiles": $0000 or $1000; true when a click changed it.
bool tableChoice(const char* label, int& table) {
    // The window draws this twice with the same "$0000" and "$1000" buttons. Without the label on
    // the ID stack ImGui would see two widgets under one ID.
    ImGui::PushID(label);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(ImGui::GetFontSize() * 6.5f);
    bool changed = ImGui::RadioButton("$0000", &table, 0);
    ImGui::SameLine();
    // The |= evaluates its right side every time. With || a click on the first button would leave
    // the second undrawn for that frame.
    changed |= ImGui::RadioButton("$1000", &table, 1);
    hoverTip("Which pattern table the game uses (PPUCTRL). Try both and keep the one that looks right.");
    ImGui::PopID();
    return changed;
}

}  // namespace

// Draws the window and gathers changes as it goes, so the order matters: the file buttons come
// first, the controls next, the preview after every setting it depends on, and the import itself
// when the window has been ended.
void Editor::drawDumpWindow() {
    DumpWindowState& w = dumpWin;
    if (!w.showDumpWindow) return;
    ImGui::SetNextWindowSize(ImVec2(900, 680), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_IMPORT "  Import Emulator Dump###EmuDump", &w.showDumpWindow)) {
        // ImGui wants End after a Begin even when Begin reports that nothing is to be drawn.
        ImGui::End();
        return;
    }
    const float fs = ImGui::GetFontSize();
    bool changed = false;
    if (ImGui::Button(ICON_OPEN "  Add files...")) actionImportDump();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        w.emuDump = nes::EmuDump();
        w.dumpPreviewKey = -1;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    hoverTip("Pause the game where you want it, then dump memory to files:\n"
             "  Mesen: Debug > Memory Viewer, pick the memory type, File > Export.\n"
             "     Useful types: PPU memory (or CHR + Nametable RAM + Palette RAM) and Sprite RAM (OAM).\n"
             "  FCEUX: Debug > Hex Editor, File > Dump to File > PPU Memory, and OAM Memory.\n"
             "Add the files here; what each one holds is worked out from its size.");

    // A reference, taken together with the flags below after the Clear button. A click on Clear
    // therefore shows as an empty dump in the same frame.
    const nes::EmuDump& d = w.emuDump;
    const bool hasChr = !d.chr.empty(), hasOam = !d.oam.empty();
    const int banks = doc.state.chr.banks;
    ImGui::BeginChild("##dumpside", ImVec2(fs * 20, 0), ImGuiChildFlags_Border);
    ImGui::SeparatorText("Files");
    if (d.report.empty())
        ImGui::TextWrapped("No files yet. Add a PPU memory dump (16 KB) and an OAM dump (256 bytes), or separate CHR / "
                           "nametable / palette dumps.");
    for (const std::string& line : d.report) {
        ImGui::Bullet();
        ImGui::TextWrapped("%s", line.c_str());
    }

    ImGui::SeparatorText("Tiles");
    ImGui::BeginDisabled(!hasChr);
    ImGui::Checkbox("Import tiles", &w.dumpImportTiles);
    ImGui::InputInt(ui::labelFirst("Into bank", fs * 6).c_str(), &w.dumpIntoBank, 1, 100);
    // The field accepts any typed number, so it is brought into range every frame. The top is 62
    // because a full 8 KB dump takes two banks and applyDump stops at 64.
    w.dumpIntoBank = std::clamp(w.dumpIntoBank, 0, 62);
    if (hasChr) {
        const int tables = (int)((d.chr.size() + 4095) / 4096);
        ImGui::TextDisabled("%d KB = banks %d-%d", (int)(d.chr.size() / 1024), w.dumpIntoBank,
                            std::max(w.dumpIntoBank, w.dumpIntoBank + tables - 1));
    } else {
        ImGui::TextDisabled("No tiles in these dumps.");
    }
    changed |= tableChoice("BG tiles", w.dumpBgTable);
    ImGui::EndDisabled();
    // The sprite table can be chosen when the dump has tiles, or when it has sprites and the
    // tileset supplies the tiles.
    ImGui::BeginDisabled(!hasChr && (!w.dumpUseTileset || !hasOam));
    changed |= tableChoice("Sprite tiles", w.dumpSpriteTable);
    ImGui::EndDisabled();

    ImGui::SeparatorText("Palette");
    ImGui::BeginDisabled(d.palette.empty());
    ImGui::Checkbox("Import palette", &w.dumpImportPalette);
    ImGui::EndDisabled();

    ImGui::SeparatorText("Nametable");
    ImGui::BeginDisabled(d.ntCount() == 0);
    ImGui::Checkbox("Replace the current screen", &w.dumpReplaceScreen);
    for (int i = 0; i < 4; ++i) {
        if (i) ImGui::SameLine();
        // Nested in the outer block: a slot without data is greyed out even while others can be
        // picked.
        ImGui::BeginDisabled(d.nametables[i].empty());
        char label[4];
        std::snprintf(label, sizeof label, "%d", i);
        changed |= ImGui::RadioButton(label, &w.dumpSlot, i);
        ImGui::EndDisabled();
    }
    ImGui::SameLine();
    // Nametables lie 1024 bytes apart from $2000 in PPU memory, so slot 2 reads $2800.
    ImGui::TextDisabled("($%04X)", 0x2000 + 1024 * w.dumpSlot);
    ImGui::EndDisabled();

    ImGui::SeparatorText("Sprites (OAM)");
    if (!hasChr && hasOam) {
        changed |= ImGui::Checkbox("Use the tileset's tiles", &w.dumpUseTileset);
        hoverTip("The dump has no tiles. Open the game's ROM first (its CHR loads into the tileset),\n"
                 "then pick the banks the game had mapped for sprites.");
        if (w.dumpUseTileset) {
            changed |= ImGui::InputInt(ui::labelFirst("From bank", fs * 6).c_str(), &w.dumpFromBank, 1, 100);
            // The second bank named in the line below may lie past the end of the CHR.
            // dumpForSprites then supplies blank tiles for it.
            w.dumpFromBank = banks <= 1 ? 0 : std::clamp(w.dumpFromBank, 0, banks - 1);
            ImGui::TextDisabled("Banks %d-%d act as tables $0000 / $1000.", w.dumpFromBank, w.dumpFromBank + 1);
        }
    }
    ImGui::BeginDisabled(!hasOam);
    ImGui::Checkbox("Make sprites", &w.dumpMakeSprites);
    changed |= ImGui::Checkbox("8x16 sprites", &w.dumpTallSprites);
    changed |= ImGui::SliderInt(ui::labelFirst("Join gap", fs * 8).c_str(), &w.dumpJoinGap, 0, 16, "%d px");
    hoverTip("Hardware sprites closer than this become one Pixaroon sprite.");
    ImGui::EndDisabled();
    // Without sprites in the dump the tileset's tiles make no difference to anything here, and
    // taking them encodes up to 512 tiles: only a dump with sprites takes them.
    nes::EmuDump forSprites;
    if (hasOam) forSprites = dumpForSprites();
    if (hasOam)
        ImGui::TextDisabled("%d on screen -> %d sprites", (int)nes::visibleOam(d).size(),
                            (int)nes::dumpSprites(forSprites, w.dumpSpriteTable, w.dumpTallSprites, w.dumpJoinGap).size());
    ImGui::Dummy(ImVec2(0, fs * 0.5f));
    ImGui::BeginDisabled(d.empty());
    // Only noted here. applyDump runs after the window has ended, so the document doesn't change
    // under the preview still to be drawn.
    bool doImport = ImGui::Button(ICON_IMPORT "  Import", ImVec2(-1, 0));
    logItem(*this, "import");
    ImGui::EndDisabled();
    ImGui::TextDisabled("One undo step.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##dumpprev", ImVec2(0, 0));
    // The inputs that change the picture, packed. Of the document it reads only the palettes (when
    // the dump has none) and, for a dump without tiles, the tileset's tiles the sprites are drawn
    // with: a stamp of those, so an edit of anything else keeps the picture. A dump without
    // sprites draws no tiles of the tileset. Every colour goes through the display mask (greyscale
    // and emphasis), so the mask is an input too.
    uint64_t docStamp = 0xCBF29CE484222325ull;
    const auto mix = [&docStamp](const uint8_t* p, size_t n) {
        // Each step folds one byte into the running value and multiplies, so the order of the
        // bytes counts as well as their values. The calls below must keep a fixed order for an
        // unchanged document to give the same stamp.
        for (size_t i = 0; i < n; ++i) docStamp = (docStamp ^ p[i]) * 0x100000001B3ull;
    };
    mix(realPalette().colors, sizeof realPalette().colors);
    const uint8_t mask = nes::displayMask();
    mix(&mask, 1);
    // The dump's own tiles need no stamp: adding files and Clear both reset the key. Tiles
    // borrowed from the tileset can change with any edit of the document, so their bytes are mixed
    // in.
    if (d.chr.empty() && hasOam) mix(forSprites.chr.data(), forSprites.chr.size());
    // Slot in bits 0 and 1, background table 2, sprite table 3, tall sprites 4, tileset use 5,
    // from-bank 6 to 13, and the number of report lines from 38. Slot 1 with background table 1
    // adds 1 and 4, giving 5 before the higher fields. A new setting that alters the picture needs
    // bits of its own here.
    const int64_t key = (int64_t)(w.dumpSlot & 3) | (int64_t)(w.dumpBgTable & 1) << 2 | (int64_t)(w.dumpSpriteTable & 1) << 3 |
                        (int64_t)w.dumpTallSprites << 4 | (int64_t)w.dumpUseTileset << 5 | (int64_t)(w.dumpFromBank & 0xFF) << 6 |
                        (int64_t)(d.report.size() & 0xFFFFFF) << 38;
    if (changed || key != w.dumpPreviewKey || docStamp != w.dumpPreviewDocStamp) {
        std::vector<unsigned int> pic(256 * 240, 0xFF1C1818u);
        // The dump is decoded into a document of its own, so looking at the preview changes
        // nothing in the real one.
        nes::DocState scratch;
        if (hasChr) scratch.chr.decode(d.chr.data(), d.chr.size());
        if (!nes::dumpPalette(d, scratch.palettes)) scratch.palettes = realPalette();
        nes::Nametable nt;
        if (hasChr && nes::dumpNametable(d, w.dumpSlot, nt))
            nes::renderScreen(scratch, nt, std::min(w.dumpBgTable, scratch.chr.banks - 1), pic, -1, nullptr);
        // Painted after the screen, so sprites lie over the background. Without tiles in the dump
        // no nametable is drawn, and the sprites stand on the plain backdrop.
        if (!forSprites.chr.empty()) nes::paintOamSprites(forSprites, w.dumpSpriteTable, w.dumpTallSprites, scratch.palettes, pic);
        w.dumpPreview.upload(256, 240, pic.data());
        w.dumpPreviewKey = key;
        w.dumpPreviewDocStamp = docStamp;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float scale = std::min((avail.y - ImGui::GetTextLineHeightWithSpacing()) / 240.0f, avail.x / 256.0f);
    // Whole steps from 2 up keep all pixels the same size: 2.7 becomes 2. Below that the fraction
    // is kept, so a small window is still filled at 1.6, and the picture never goes under 1.
    scale = scale >= 2 ? (float)(int)scale : std::max(scale, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    addPixelImage(list, (uint64_t)w.dumpPreview.id, at, ImVec2(at.x + 256 * scale, at.y + 240 * scale), false, 0xFFFFFFFFu);
    // Drawing into the list does not move the layout, so this reserves the picture's space and the
    // caption lands beneath it.
    ImGui::Dummy(ImVec2(256 * scale, 240 * scale));
    if (hasOam) {
        const int h = w.dumpTallSprites ? 16 : 8;
        for (const nes::OamSprite& o : nes::visibleOam(d))
            list->AddRect(ImVec2(at.x + o.x * scale, at.y + o.y * scale), ImVec2(at.x + (o.x + 8) * scale, at.y + (o.y + h) * scale),
                          0x6E3CA0FFu, 0, 0, 1);
    }
    ImGui::TextDisabled("Preview: nametable %d, BG table %d, sprite table %d%s.", w.dumpSlot, w.dumpBgTable, w.dumpSpriteTable,
                        w.dumpTallSprites ? ", 8x16" : "");
    ImGui::EndChild();
    ImGui::End();
    if (doImport) {
        applyDump();
        w.showDumpWindow = false;
    }
}

// ---------------------------------------------------------------------------------------------
// ROM
// ---------------------------------------------------------------------------------------------

void Editor::actionOpenRom() {
    dialogs::requestOpen("Open ROM or Binary", {{"NES ROM", "nes"}, {"Binary files", "bin,chr,rom,dat,fds,unf,unif"}}, false,
                         defaultDir(), [this](const std::vector<std::string>& paths) {
                             if (!paths.empty() && !paths[0].empty()) openRom(paths[0]);
                         });
}

void Editor::openRom(const std::string& path) {
    // The menu's item and the window's button go through the door every open takes, which asks
    // before the patched image or the CHR's edits are replaced.
    openFiles({OpenRequest{path, true}});
}

// Tells whether opening path would throw away unsaved work: patches in the ROM window, or CHR
// edits when the file brings tiles to replace them. The cheap checks come first, and the file is
// read only when CHR edits are at stake.
bool Editor::romOpenReplacesUnsaved(const std::string& path) const {
    if (rom.imageUnsaved()) return true;
    // The CHR is replaced only by an iNES image with CHR ROM: the header says. A file that can't be
    // read opens nothing, and says so.
    if (!partUnsaved(SaveChr)) return false;
    std::vector<unsigned char> head;
    if (!nes::readFile(path, head, nes::kReadFileLimit)) return false;
    nes::RomInfo info;
    std::string problem;
    nes::parseRom(head, info, problem);
    return info.valid && info.chrSize > 0;
}

// Reads the whole file before touching anything, so one that can't be read or is empty leaves the
// open ROM as it was. Then the window's state is set up, and an iNES image with CHR ROM also
// replaces the document's tiles. Unsaved work isn't asked about here; openRom goes through
// openFiles for that.
void Editor::loadRom(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!nes::readFile(path, bytes, nes::kReadFileLimit, &error)) {
        showError(error);
        return;
    }
    if (bytes.empty()) {
        showError("Could not read " + path + ": the file is empty");
        return;
    }
    nes::RomInfo info;
    std::string problem;
    const bool headerOk = nes::parseRom(bytes, info, problem);
    RomState& r = rom;
    // The bytes as they are on disk, kept apart from r.bytes, which patches change. This copy and
    // the stamp are both taken before the move below empties the local vector.
    r.onFile = bytes;
    r.stamp = nes::stampOf(path, bytes);
    // A save question still open was about the previous file.
    r.saveAsk.reset();
    r.bytes = std::move(bytes);
    r.path = path;
    r.info = info;
    r.unsaved = 0;
    // Forces the page texture to be redrawn. The new file may have the same offset, and the
    // document may be at the same revision.
    r.pageKey = ~0ull;
    showRomView = true;
    // Looks for the file beside rom.path, so it has to follow the assignment above.
    loadRomBookmarks();
    if (!headerOk) setStatus("ROM header problem: " + problem);
    const std::string name = fileName(path);
    if (info.valid && info.chrSize > 0) {
        commitFloating(grid);
        clearSelection();
        // The ROM's tiles are in no CHR file: one step takes the CHR file's binding away with the
        // tiles it held, so undo brings both back and redo takes both away again.
        doc.beginRebind(nes::EditTiles);
        // The new tiles go into a copy, which doc.replace then puts in place together with the
        // file bindings.
        nes::DocState content = doc.state;
        nes::Chr& chr = content.chr;
        // A ROM holds no tile properties. The current ones are set aside before decoding and put
        // back by tile index, cut or padded with zeros to the new size: 32 KB of CHR ROM is 8
        // banks, so 2048 entries.
        std::vector<uint8_t> props = chr.tileProps;
        chr.decode(&r.bytes[info.chrOffset], info.chrSize);
        props.resize((size_t)chr.banks * 256, 0);
        chr.tileProps = props;
        content.bgBank = std::min(content.bgBank, chr.banks - 1);
        nes::DocFiles files = doc.files();
        files.chrPath.clear();
        files.bound.stamp[nes::FileChr] = nes::FileStamp();
        // The new tiles are in no CHR file, so they count as unsaved from the start.
        files.chrDirty = 1;
        files.savedState[nes::FileChr] = files.savedWrite[nes::FileChr] = 0;
        doc.replace(std::move(content), files);
        r.offset = info.chrOffset;
        setStatus("Opened " + name + ": mapper " + std::to_string(info.mapper) + ", " + std::to_string(info.chrSize / 1024) +
                  " KB CHR ROM loaded (" + std::to_string(info.chrSize / 4096) +
                  " banks). File > Save CHR into ROM writes it back.");
    } else if (info.valid) {
        // The tiles of a CHR RAM game are somewhere in its program data, so browsing starts there.
        r.offset = std::min(info.prgOffset, r.maxOffset());
        setStatus("Opened " + name + ": mapper " + std::to_string(info.mapper) +
                  ", CHR RAM (the tiles live in the PRG data). Browse the ROM view to find them and import a page.");
    } else {
        r.offset = 0;
        setStatus("Opened " + name + " as a raw binary (" + std::to_string(r.bytes.size()) +
                  " bytes). Browse it as tiles in the ROM view.");
    }
}

// Writes the image and makes path the window's file. Over the file already open it first checks
// the disk: an outside change is refused, while other risks and a file with several names go to
// askRomSave. The answer comes back through answerRomSave, which calls this again with the look
// that was confirmed. Saving to another path skips these checks.
void Editor::saveRom(const std::string& path) {
    if (rom.bytes.empty()) return;
    // Over the file the window read: a change another program made since is kept, and said. The
    // write goes through the same guard as the document's files, so a change made between this look
    // and the new file taking its place is kept too.
    const std::string refused = fileName(path) +
                                " was changed outside Pixaroon since the ROM window read it, so it was not saved: "
                                "that change is kept. Open it again to take the change, or Save As to write this copy elsewhere.";
    nes::WriteGuard guard;
    nes::WriteGuard* guarded = nullptr;
    // The answer to the question, for the look it showed: taken by this save alone.
    const std::optional<nes::FileLook> confirmedLook = std::move(rom.confirmedLook);
    const int confirmedNames = rom.confirmedNames;
    // Used up before any of the returns below, so a yes given once can't carry over to a later
    // save.
    rom.confirmedLook.reset();
    rom.confirmedNames = 0;
    if (path == rom.path) {
        // The document's gate over what the window last read or wrote: a link is followed while it
        // leads where it did, a folder on the way swapped, anything it can't look at and a file with
        // other names are asked about.
        nes::WriteCheck check = nes::checkWriteOver(rom.stamp, rom.path, path);
        if (check.risk == nes::WriteRisk::Changed || check.risk == nes::WriteRisk::AsFound) {
            showError(refused);
            return;
        }
        // The yes covers the file as it looked when the question was put. If it looks different
        // now, the question is asked again.
        const bool confirmed = confirmedLook && confirmedLook->same(check.look);
        if (check.risk != nes::WriteRisk::None && check.risk != nes::WriteRisk::HardLinked && !confirmed) {
            askRomSave(path, std::move(check));
            return;
        }
        // The choice between writing into every name and making a separate file also needs the
        // number of names to be unchanged.
        const bool namesChosen = confirmed && confirmedNames != 0 && confirmedLook->names == check.look.names;
        // A file with another risk as well as several names gets two questions in turn. The first
        // answer leaves confirmedNames at 0, so the second call passes the test above and stops
        // here. The risk is then set to HardLinked, which is how the question and its buttons know
        // which of the two it is.
        if (check.shared() && !namesChosen) {
            check.risk = nes::WriteRisk::HardLinked;
            askRomSave(path, std::move(check));
            return;
        }
        if (check.look.kind == nes::FileLook::Regular || check.look.kind == nes::FileLook::Missing ||
            check.look.kind == nes::FileLook::Unread) {
            // Gives writeFile the look this check was based on, so it can notice a change made
            // since.
            guard.seen = check.look;
            guard.intoEveryName = namesChosen && confirmedNames == 1;
            guarded = &guard;
        }
    }
    std::string message;
    nes::FileStamp written;
    if (!nes::writeFile(path, rom.bytes, message, guarded, &written)) {
        const std::string kept = guard.keptAs.empty() ? std::string()
                                                      : " What another program put there at the same moment is kept beside it as " +
                                                            nes::shortText(fileName(guard.keptAs)) + ".";
        showError((guard.changed ? refused : message) + kept);
        return;
    }
    // Reached only after a successful write: a failed one leaves the path, stamp and unsaved mark
    // as they were, and the save can be tried again. The new stamp is what the next save compares
    // the disk with.
    rom.onFile = rom.bytes;
    rom.path = path;
    rom.stamp = written;
    rom.unsaved = 0;
    // Writes the list beside the path just saved, so after Save As the bookmarks go along with the
    // new file.
    saveRomBookmarks();
    std::string note;
    if (guard.seen.names > 1)
        note = guard.inPlace ? " It was written in place, into every name it has."
                             : " It is a file of its own now: the other names that shared its data keep what they held.";
    setStatus("Saved " + fileName(path) + "." + note);
}

// Parks a question for drawRomSaveQuestion and returns at once; nothing is written until
// answerRomSave runs. The words are made from the check before it is moved into the question.
void Editor::askRomSave(const std::string& path, nes::WriteCheck check) {
    RomState::SaveAsk ask;
    ask.path = path;
    const GateWords words = gateWords(path, check, false);
    ask.question = words.question;
    ask.notSaved = words.notSaved;
    ask.canWrite = words.canWrite;
    ask.check = std::move(check);
    rom.saveAsk = std::move(ask);
    rom.saveAskPending = true;
}

// Takes 0 for writing, 2 for cancel and 3 for a file of its own. A yes stores the confirmed look
// and calls saveRom again, which repeats its checks.
void Editor::answerRomSave(int answer) {
    if (!rom.saveAsk) return;
    // Cleared before anything else happens, because saveRom below may park a second question in
    // the same place.
    const RomState::SaveAsk ask = std::move(*rom.saveAsk);
    rom.saveAsk.reset();
    rom.saveAskPending = false;
    const bool names = ask.check.risk == nes::WriteRisk::HardLinked;
    // The ROM open now is another file than the one asked about: nothing is written.
    if (ask.path != rom.path) {
        setStatus(fileName(ask.path) + " not saved: another file was opened in the ROM window.");
        return;
    }
    // The answers are held to what the question offered: 0 needs canWrite, and 3 makes sense just
    // for a file with several names. Everything else counts as a refusal.
    if ((answer == 0 && ask.canWrite) || (answer == 3 && names)) {
        rom.confirmedLook = ask.check.look;
        rom.confirmedNames = !names ? 0 : answer == 0 ? 1 : 2;
        // 0 when names were not the subject, 1 for writing into every name, 2 for a file of its
        // own. saveRom reads the 1 as the wish to write in place.
        saveRom(ask.path);
        return;
    }
    const std::string why = fileName(ask.path) + " not saved: " + ask.notSaved + ".";
    if (resumeAfterSave) {
        // The last save of a Save All the unsaved-changes question started: the New, Quit or open
        // that waited for it is given up, and said so with it.
        stopSaves();
        if (!notOpenedWords().empty()) {
            dropPendingOpen(true, why);
            return;
        }
    }
    setStatus(why);
}

// Opens the popup for a parked question and passes the click on. The pending flag is dropped as
// soon as the popup has been opened, so it is raised once per question.
void Editor::drawRomSaveQuestion() {
    const char* title = "Save ROM##romgate";
    if (rom.saveAskPending) {
        ImGui::OpenPopup(title);
        rom.saveAskPending = false;
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // loadRom drops the question when another file is opened, and the popup may still be up at
    // that point.
    if (!rom.saveAsk) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const bool names = rom.saveAsk->check.risk == nes::WriteRisk::HardLinked;
    ImGui::PushTextWrapPos(30.0f * ImGui::GetFontSize());
    ImGui::TextWrapped("%s", rom.saveAsk->question.c_str());
    ImGui::PopTextWrapPos();
    int answer = -1;
    if (rom.saveAsk->canWrite) {
        if (ImGui::Button(names ? "Write into every name" : "Write over it", ImVec2(names ? 180.0f : 130.0f, 0))) answer = 0;
        ImGui::SameLine();
    }
    if (names) {
        if (ImGui::Button("Save as a file of its own", ImVec2(200, 0))) answer = 3;
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) answer = 2;
    // Closed before the answer is handled. If saveRom comes back with a second question, its
    // pending flag opens the popup afresh on the next draw.
    if (answer >= 0) {
        ImGui::CloseCurrentPopup();
        answerRomSave(answer);
    }
    ImGui::EndPopup();
}

// Patches CHR banks into the image in memory; the file on disk changes with saveRom. The size of
// the image stays the same: data that would run past the end is cut off.
void Editor::writeChrIntoRom(int bank, size_t offset, int count) {
    RomState& r = rom;
    if (r.bytes.empty()) return;
    nes::Chr& chr = doc.state.chr;
    // Brings the flattened tiles up to date with the layers before they are encoded.
    chr.recompositeAll();
    bank = std::clamp(bank, 0, chr.banks - 1);
    // At least one bank, and no more than remain from this one on: 8 banks asked for at bank 3 of
    // a 4-bank CHR become 1.
    count = std::min(std::max(count, 1), chr.banks - bank);
    std::vector<uint8_t> data = chr.encode(bank * 256, count * 256);
    // The comparison comes first because the subtraction is unsigned and would wrap round for an
    // offset past the end. With 100 bytes left, 100 of the 4096 are written.
    const size_t room = offset < r.bytes.size() ? r.bytes.size() - offset : 0;
    if (data.size() > room) data.resize(room);
    if (data.empty()) {
        showError("Nothing to write at that offset.");
        return;
    }
    std::string error;
    if (!nes::patchBytes(r.bytes, offset, data, error)) {
        showError(error);
        return;
    }
    r.unsaved = 1;
    // The page key knows the offset, the revision and the colours but not the image's bytes, so a
    // patch has to reset it to be seen.
    r.pageKey = ~0ull;
    setStatus("Wrote " + std::to_string(data.size()) + " bytes of CHR at " + hex(offset) + ". Save ROM to write the file.");
}

// Copies the 4 KB at the offset into the active layer of the chosen bank as one undo step.
void Editor::importRomPage() {
    RomState& r = rom;
    if (r.bytes.empty()) return;
    // Starts as zeros, so near the end of the file the missing tiles arrive blank instead of being
    // read from past the data.
    std::vector<uint8_t> page(4096, 0);
    for (size_t i = 0; i < page.size() && r.offset + i < r.bytes.size(); ++i) page[i] = r.bytes[r.offset + i];
    nes::Chr& chr = doc.state.chr;
    // The CHR may have shrunk since the slider was set: the bank is clamped into it, never past it.
    r.bank = std::clamp(r.bank, 0, chr.banks - 1);
    // Has to come before beginEdit, so that the floating pixels are part of what undo restores.
    commitFloating(grid);
    doc.beginEdit(nes::EditTiles);
    nes::Layer& layer = chr.layers[(size_t)std::clamp(chr.activeLayer, 0, (int)chr.layers.size() - 1)];
    for (int i = 0; i < 256; ++i) {
        nes::Chr::decodeTile(&page[(size_t)i * 16], layer.tiles[(size_t)(r.bank * 256 + i)]);
        chr.recomposite(r.bank * 256 + i);
    }
    ++doc.revision;
    setStatus("Imported 256 tiles from " + hex(r.offset) + " into bank " + std::to_string(r.bank) + ".");
}

// The list is cleared first, so a ROM without a bookmark file starts with none instead of keeping
// those of the ROM before it.
void Editor::loadRomBookmarks() {
    rom.bookmarks.clear();
    if (rom.path.empty()) return;
    std::vector<unsigned char> text;
    // A bookmark file holds a line per bookmark; a megabyte is far more than anyone keeps.
    if (!nes::readFile(rom.path + ".pxbm", text, 1 << 20)) return;
    rom.bookmarks = nes::parseRomBookmarks(std::string(text.begin(), text.end()));
}

void Editor::saveRomBookmarks() {
    if (rom.path.empty()) return;
    const std::string file = rom.path + ".pxbm";
    // An empty list removes the file, so deleting the last bookmark leaves no empty file beside
    // the ROM. The error code version of remove doesn't throw when there was no file to begin
    // with.
    if (rom.bookmarks.empty()) {
        std::error_code ec;
        std::filesystem::remove(fsPath(file), ec);
        return;
    }
    const std::string text = nes::formatRomBookmarks(rom.bookmarks);
    nes::writeFile(file, std::vector<unsigned char>(text.begin(), text.end()));
}

// A modal that reads the bytes at the offset as a screen and shows it before anything is replaced.
// It has to be drawn in the same child window as the button that opens it, since the popup's ID
// depends on that window. The arrows move the ROM view's own offset, so the page behind follows.
void Editor::drawRomNametablePopup() {
    RomState& r = rom;
    static const char* const kFmt[] = {"Raw, 1024 bytes (tiles + attributes)", "Raw, 960 bytes (tiles only)", "neslib RLE",
                                       "LZ4 (raw block)"};
    if (!ImGui::BeginPopupModal("Nametable at offset", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const float fs = ImGui::GetFontSize();
    if (ImGui::Combo(ui::labelFirst("Format", fs * 18).c_str(), &r.ntFormat, kFmt, 4)) r.ntKey = ~0ull;
    ImGui::SameLine();
    ImGui::TextDisabled("at %s", hex(r.offset).c_str());
    static const int kMoves[] = {-16, -1, 1, 16};
    static const char* const kMoveLabels[] = {"-16", "-1", "+1", "+16"};
    for (int i = 0; i < 4; ++i) {
        if (i) ImGui::SameLine(0, 2);
        if (ImGui::SmallButton(kMoveLabels[i])) {
            r.move(kMoves[i]);
            r.ntKey = ~0ull;
        }
    }
    ImGui::SameLine();
    ImGui::TextDisabled("move the offset");
    // The document's revision is part of the key because the picture is drawn with its tiles and
    // palettes. The shift by 4 leaves the low bits to the format, which runs from 0 to 3.
    const uint64_t key = (uint64_t)r.ntFormat ^ ((uint64_t)r.offset << 4) ^ ((uint64_t)doc.revision << 40);
    if (key != r.ntKey) {
        r.ntKey = key;
        r.ntOk = nes::readRomNametable(r.bytes, r.offset, r.ntFormat, r.ntPreview, r.ntMessage);
        // Uploaded after a failed read as well, so the previous screen doesn't stay up beside an
        // error message.
        std::vector<unsigned int> pic(256 * 240, 0xFF1C1818u);
        if (r.ntOk) nes::renderScreen(doc.state, r.ntPreview, doc.state.bgBank, pic, -1, &doc.state.palettes);
        r.ntTexture.upload(256, 240, pic.data());
    }
    const float scale = fs > 15 ? 2.0f : 1.5f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    addPixelImage(ImGui::GetWindowDrawList(), (uint64_t)r.ntTexture.id, at, ImVec2(at.x + 256 * scale, at.y + 240 * scale), false,
                  0xFFFFFFFFu);
    ImGui::Dummy(ImVec2(256 * scale, 240 * scale));
    if (r.ntOk)
        ImGui::TextDisabled("%s Shown with CHR bank %d and the current palettes.", r.ntMessage.c_str(), doc.state.bgBank);
    else
        ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.35f, 1.0f), "%s", r.ntMessage.c_str());
    ImGui::BeginDisabled(!r.ntOk);
    if (ImGui::Button("Replace current screen", ImVec2(fs * 12, 0)) && r.ntOk) {
        doc.editContext = "Nametable from ROM";
        doc.beginEdit(nes::EditNametable);
        // Only what the bytes in the ROM can express goes into the document. The MMC5 fields, the
        // layer contents and the sound and palette set indexes are reset, so nothing left in the
        // preview comes along.
        nes::Nametable nt = r.ntPreview;
        nt.mmc5 = 0;
        std::fill(std::begin(nt.exBank), std::end(nt.exBank), 0);
        std::fill(std::begin(nt.exPalette), std::end(nt.exPalette), 0);
        nt.layerContents.clear();
        nt.soundIndex = nt.paletteSetIndex = -1;
        doc.state.nametable = nt;
        ++doc.revision;
        setStatus("Nametable read from " + hex(r.offset) + " (" + kFmt[r.ntFormat & 3] + ").");
        ImGui::CloseCurrentPopup();
    }
    logItem(*this, "ntReplace");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(fs * 6, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The condition under which saveChrIntoRom has somewhere to write: an image is open, its header is
// valid and it has CHR ROM.
bool Editor::romHasChrArea() const {
    return !rom.bytes.empty() && rom.info.valid && rom.info.chrSize > 0;
}

// Puts the CHR over the ROM's CHR area from its first bank on. The count comes from the ROM, 8 KB
// giving 2 banks, and writeChrIntoRom lowers it to what the document has: a smaller CHR leaves the
// tail of the area alone, a larger one is written in part. The window is shown because saving the
// file is done there.
void Editor::saveChrIntoRom() {
    writeChrIntoRom(0, rom.info.chrOffset, (int)(rom.info.chrSize / 4096));
    showRomView = true;
}

// Draws the window from top to bottom: navigation, side panel, page of tiles, scroll bar. Nearly
// all of it works on r.offset. A control drawn before the page shows its effect in this frame; a
// click on the page or a drag of the bar changes the picture in the next one.
void Editor::drawRomView() {
    if (!showRomView) return;
    RomState& r = rom;
    ImGui::SetNextWindowSize(ImVec2(760, 600), ImGuiCond_FirstUseEver);
    // ImGui makes the window's ID from the part after "###". The star for unsaved changes can come
    // and go without it being taken for a new window.
    const std::string title = std::string(ICON_TILES "  ROM / Binary") + (r.unsaved ? " *" : "") + "###RomView";
    if (!dock.beginFloating(title.c_str(), &showRomView)) {
        ImGui::End();
        return;
    }
    const float fs = ImGui::GetFontSize();
    if (ImGui::Button(ICON_OPEN "  Open...")) actionOpenRom();
    logItem(*this, "open");
    if (r.bytes.empty()) {
        ImGui::TextWrapped("Open a .nes ROM (CHR ROM loads straight into the tileset) or any binary file to browse its bytes "
                           "as NES tiles, import pages into the CHR and write them back.");
        ImGui::End();
        return;
    }
    const nes::RomInfo& info = r.info;
    const std::string name = fileName(r.path);
    ImGui::SameLine();
    if (info.valid) {
        const std::string chrText =
            info.chrSize ? std::to_string(info.chrSize / 1024) + " KB CHR ROM at " + hex(info.chrOffset) : std::string("CHR RAM");
        ImGui::TextDisabled("%s \xC2\xB7 mapper %d \xC2\xB7 PRG %zu KB \xC2\xB7 %s", name.c_str(), info.mapper, info.prgSize / 1024,
                            chrText.c_str());
    } else {
        ImGui::TextDisabled("%s \xC2\xB7 %zu bytes (no iNES header)", name.c_str(), r.bytes.size());
    }

    // Navigation.
    static const struct {
        const char* label;
        long long delta;
    } kSteps[] = {{"-page", -4096}, {"-tile", -16}, {"-1", -1}, {"+1", 1}, {"+tile", 16}, {"+page", 4096}};
    for (int i = 0; i < 6; ++i) {
        if (i) ImGui::SameLine(0, 2);
        if (ImGui::Button(kSteps[i].label)) r.move(kSteps[i].delta);
        logItem(*this, kSteps[i].label);
        if (i == 5 && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("A page is 256 tiles (4 KB), one CHR bank.");
    }
    ImGui::SameLine();
    if (!ImGui::IsItemActive()) std::snprintf(r.offsetText, sizeof r.offsetText, "%zX", r.offset);
    if (ImGui::InputText(ui::labelFirst("Offset (hex)", fs * 6).c_str(), r.offsetText, sizeof r.offsetText,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
        const unsigned long long v = std::strtoull(r.offsetText, nullptr, 16);
        // An offset typed past the end is brought back to the last one the view allows.
        r.offset = std::min<unsigned long long>(v, r.maxOffset());
    }
    logItem(*this, "offset");
    if (info.valid) {
        ImGui::SameLine();
        if (ImGui::SmallButton("PRG")) r.offset = std::min(info.prgOffset, r.maxOffset());
        if (info.chrSize) {
            ImGui::SameLine();
            if (ImGui::SmallButton("CHR")) r.offset = std::min(info.chrOffset, r.maxOffset());
        }
    }

    // Side panel.
    const int banks = doc.state.chr.banks;
    ImGui::BeginChild("##romside", ImVec2(fs * 15, 0), ImGuiChildFlags_Border);
    ImGui::SeparatorText("Into the CHR");
    // Another CHR may have been loaded since the last frame, so the value is fitted before the
    // slider shows it.
    r.bank = std::clamp(r.bank, 0, banks - 1);
    ImGui::SliderInt(ui::labelFirst("Bank", fs * 4).c_str(), &r.bank, 0, banks - 1, "%d");
    if (ImGui::Button("Import this page")) importRomPage();
    logItem(*this, "importPage");
    hoverTip("Copies the 256 tiles shown into this CHR bank (undoable).");
    if (ImGui::Button("Write bank here")) writeChrIntoRom(r.bank, r.offset, 1);
    logItem(*this, "writeBank");
    hoverTip("Writes this CHR bank (4 KB) into the file at the offset shown. Save ROM to keep it.");
    if (info.valid && info.chrSize && ImGui::Button("Write all CHR into the ROM"))
        writeChrIntoRom(0, info.chrOffset, (int)(info.chrSize / 4096));
    ImGui::SeparatorText("File");
    if (ImGui::Button(r.unsaved ? ICON_SAVE "  Save ROM *###saverom" : ICON_SAVE "  Save ROM###saverom")) ImGui::OpenPopup("Overwrite ROM?");
    ImGui::SameLine();
    if (ImGui::Button("Save As...")) {
        dialogs::requestSave("Save ROM As", {{"NES ROM", "nes"}, {"Binary", "bin"}}, r.path, [this](const std::string& chosen) {
            if (!chosen.empty()) saveRom(chosen);
        });
    }
    logItem(*this, "saveAs");
    // Has to stay in the same child window as the OpenPopup above, or the IDs would differ and the
    // popup would never appear.
    if (ImGui::BeginPopupModal("Overwrite ROM?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("Write the changes into %s?", name.c_str());
        ImGui::TextDisabled("This replaces the file on disk. Save As keeps the original.");
        if (ImGui::Button("Overwrite", ImVec2(120, 0))) {
            // saveRom may park a question of its own, which drawRomSaveQuestion then shows. This
            // popup closes either way.
            saveRom(r.path);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(120, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::SeparatorText("Bookmarks");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 4);
    ImGui::InputTextWithHint("##bmname", "name", r.bookmarkName, sizeof r.bookmarkName);
    logItem(*this, "bmname");
    ImGui::SameLine();
    if (iconButton(ICON_PLUS, "Bookmark this offset", false, true)) {
        nes::RomBookmark b;
        b.offset = r.offset;
        // A bookmark without a name gets its offset as one, such as $008010.
        b.name = r.bookmarkName[0] ? std::string(r.bookmarkName) : hex(r.offset);
        r.bookmarks.push_back(b);
        r.bookmarkName[0] = 0;
        saveRomBookmarks();
    }
    logItem(*this, "bmadd");
    // Removal waits until the loop has ended: erasing inside it would shift the entries still to
    // be drawn and leave b pointing at another one.
    int removeAt = -1;
    for (size_t i = 0; i < r.bookmarks.size(); ++i) {
        // Two bookmarks may share offset and name, and all the remove buttons read "x". The index
        // keeps their IDs apart.
        ImGui::PushID((int)i);
        const nes::RomBookmark& b = r.bookmarks[i];
        const std::string label = hex(b.offset) + "  " + b.name;
        if (ImGui::Selectable(label.c_str(), b.offset == r.offset, 0, ImVec2(fs * 15 - 40, 0)))
            r.offset = std::min(b.offset, r.maxOffset());
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) removeAt = (int)i;
        logItem(*this, "bmremove" + std::to_string(i));
        ImGui::PopID();
    }
    if (removeAt >= 0) {
        r.bookmarks.erase(r.bookmarks.begin() + removeAt);
        saveRomBookmarks();
    }
    ImGui::SeparatorText("View");
    static const char* const kChoices[] = {"Selected palette", "Greyscale", "BG 0",     "BG 1",    "BG 2",
                                           "BG 3",             "Sprite 0",  "Sprite 1", "Sprite 2", "Sprite 3"};
    static const uint32_t kGreyLevels[4] = {0xFF000000u, 0xFF606060u, 0xFFB0B0B0u, 0xFFFFFFFFu};
    // The four colours of a choice as squares one text line high, from the cursor on.
    auto squares = [&](int choice) {
        const float line = ImGui::GetTextLineHeight();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Choices 2 to 9 stand for palettes 0 to 7, the first four for the background: choice 7 is
        // palette 5, listed as Sprite 1. Choices 0 and 1 fall back to the palette selected in the
        // editor, though greyscale doesn't use its colours.
        const int shown = std::clamp(choice >= 2 ? choice - 2 : subPalette, 0, 7);
        for (int v = 0; v < 4; ++v) {
            const uint32_t c = choice == 1 ? kGreyLevels[v] : nes::masterColorU32(doc.state.palettes.get(shown, v));
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + v * line, at.y), ImVec2(at.x + (v + 1) * line - 1, at.y + line), c);
        }
        ImGui::Dummy(ImVec2(4 * line, line));
    };
    ImGui::TextUnformatted("Palette");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##rompal", kChoices[std::clamp(r.paletteChoice, 0, 9)], ImGuiComboFlags_HeightLarge)) {
        for (int c = 0; c < 10; ++c) {
            if (c == 2) ImGui::Separator();
            ImGui::PushID(c);
            // The row is drawn twice over. A selectable with a hidden label takes the click and
            // the highlight, then the cursor returns to its start and the squares and the name go
            // on top.
            const ImVec2 rowStart = ImGui::GetCursorPos();
            if (ImGui::Selectable("##choice", r.paletteChoice == c)) r.paletteChoice = c;
            ImGui::SetCursorPos(rowStart);
            squares(c);
            ImGui::SameLine();
            ImGui::TextUnformatted(kChoices[c]);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    hoverTip("Colors the tiles are shown in (only changes the view, not what is imported).");
    squares(r.paletteChoice);
    if (r.paletteChoice == 0) {
        ImGui::SameLine();
        const int sub = std::clamp(subPalette, 0, 7);
        ImGui::TextDisabled("%s %d", sub < 4 ? "BG" : "Sprite", sub % 4);
    }
    ImGui::SeparatorText("Nametable");
    if (ImGui::Button("Read as nametable...")) {
        // Forces a fresh read when the popup opens, as the image may have been patched since at
        // the same offset.
        r.ntKey = ~0ull;
        ImGui::OpenPopup("Nametable at offset");
    }
    logItem(*this, "readNt");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Reads the bytes at the offset as a screen (raw, neslib RLE or LZ4) and shows it before replacing anything.");
    drawRomNametablePopup();
    ImGui::EndChild();

    // The page.
    ImGui::SameLine();
    // The wheel moves through the file here, so ImGui must not scroll the child with it as well.
    ImGui::BeginChild("##romtiles", ImVec2(0, 0), 0, ImGuiWindowFlags_NoScrollWithMouse);
    const int sub = std::clamp(r.paletteChoice >= 2 ? r.paletteChoice - 2 : subPalette, 0, 7);
    const bool grey = r.paletteChoice == 1;
    // The colours drawn belong to the key: a playing colour cycle changes them without an edit.
    uint32_t colours[4];
    for (int v = 0; v < 4; ++v) colours[v] = grey ? kGreyLevels[v] : nes::masterColorU32(doc.state.palettes.get(sub, v));
    // The offset fills the low part and 24 bits of the revision the top. The colours are then
    // mixed in one by one, so two palettes with the same colours in another order give different
    // keys.
    uint64_t key = ((uint64_t)r.offset * 256) ^ ((uint64_t)(doc.revision & 0xFFFFFF) << 40);
    for (uint32_t c : colours) key = (key ^ c) * 1099511628211ull;
    if (key != r.pageKey) {
        std::vector<uint8_t> px;
        nes::decodeTilesAt(r.bytes, r.offset, 256, px);
        // Tiles are laid out 16 to a row, 8 pixels square. Tile 17 is in row 1 and column 1, so
        // its first pixel is at x 8, y 8, index 8 * 128 + 8 = 1032.
        std::vector<uint32_t> pic(128 * 128);
        for (int t = 0; t < 256; ++t)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    pic[(size_t)((t / 16) * 8 + y) * 128 + (t % 16) * 8 + x] = colours[px[(size_t)t * 64 + y * 8 + x] & 3];
        r.pageTexture.upload(128, 128, pic.data());
        r.pageKey = key;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float barW = std::floor(0.9f * fs);
    // Rounded down to a multiple of 128, so each tile pixel covers a whole number of screen
    // pixels. With 400 by 500 available the side is 384, a scale of 3. The width gives up the
    // scroll bar and a gap of 6 first, and 128 is the least.
    const float side = std::max(128.0f, std::floor(std::min(avail.y - ImGui::GetTextLineHeightWithSpacing(), avail.x - barW - 6) / 128) * 128);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Takes the mouse for the whole grid. Hover and click are read straight after it, before
    // another item becomes the last one.
    ImGui::InvisibleButton("##romgrid", ImVec2(side, side));
    logItem(*this, "romgrid");
    const bool overPage = ImGui::IsItemHovered();
    const bool pageClicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    addPixelImage(list, (uint64_t)r.pageTexture.id, at, ImVec2(at.x + side, at.y + side), false, 0xFFFFFFFFu);
    const float cell = side / 16;
    for (int i = 1; i < 16; ++i) {
        list->AddLine(ImVec2(at.x + i * cell, at.y), ImVec2(at.x + i * cell, at.y + side), 0x12FFFFFFu);
        list->AddLine(ImVec2(at.x, at.y + i * cell), ImVec2(at.x + side, at.y + i * cell), 0x12FFFFFFu);
    }
    const float wheel = ImGui::GetIO().MouseWheel;
    if (overPage) {
        const ImVec2 m = ImGui::GetMousePos();
        // The right and bottom edges would otherwise give column or row 16.
        const int col = std::clamp((int)((m.x - at.x) / cell), 0, 15), row = std::clamp((int)((m.y - at.y) / cell), 0, 15);
        list->AddRect(ImVec2(at.x + col * cell, at.y + row * cell), ImVec2(at.x + (col + 1) * cell, at.y + (row + 1) * cell),
                      ui::kAccent | 0xFF000000u, 0, 0, 2);
        // 16 bytes to a tile: row 2, column 3 is tile 35, which lies 560 bytes, or $230, after the
        // offset.
        const size_t tileAt = r.offset + (size_t)(row * 16 + col) * 16;
        ImGui::SetTooltip("Tile at %s\nClick: start the page here. Wheel: scroll a row.", hex(tileAt).c_str());
        if (pageClicked) r.offset = std::min(tileAt, r.maxOffset());
        // One notch is 256 bytes, a row of 16 tiles. Turning the wheel up gives a positive value,
        // which has to lower the offset.
        if (wheel != 0) r.move((long long)(wheel * -256));
    }
    // The scroll bar over the whole file.
    const size_t fileSize = std::max<size_t>(r.bytes.size(), 1);
    const ImVec2 barAt(at.x + side + 6, at.y);
    ImGui::SetCursorScreenPos(barAt);
    ImGui::InvisibleButton("##romscroll", ImVec2(barW, side));
    logItem(*this, "romscroll");
    const bool overBar = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    // The thumb shows how much of the file one 4 KB page is, but is kept at 24 pixels or more to
    // stay easy to grab. With a side of 384 and a file of 40976 bytes it is about 38 pixels high;
    // a file of one page or less fills the bar.
    const float thumbH = std::min(side, std::max(24.0f, (float)((double)side * 4096.0 / (double)fileSize)));
    const float track = side - thumbH;
    // The thumb travels over the track, not the whole bar, so the largest offset puts its lower
    // edge exactly at the bottom. A file too small to scroll has a maxOffset of 0 and skips the
    // division.
    const float thumbTop = barAt.y + (r.maxOffset() ? (float)((double)r.offset / (double)r.maxOffset()) * track : 0);
    const float my = ImGui::GetMousePos().y;
    // Pressing on the thumb remembers where it was gripped, so it doesn't jump under the mouse.
    // Pressing elsewhere on the bar uses the thumb's middle, which centres it on the mouse and
    // makes a plain click a jump.
    if (ImGui::IsItemActivated()) r.scrollGrab = my >= thumbTop && my < thumbTop + thumbH ? my - thumbTop : thumbH / 2;
    // With no track the thumb fills the bar and there is nothing to scroll, and dividing by it
    // would fail.
    if (held && track > 0) r.offset = r.scrollOffset((my - r.scrollGrab - barAt.y) / track);
    if (!held) r.scrollGrab = -1;
    if (overBar && wheel != 0) r.move((long long)(wheel * -256));
    const ImGuiStyle& st = ImGui::GetStyle();
    list->AddRectFilled(barAt, ImVec2(barAt.x + barW, barAt.y + side), ImGui::GetColorU32(ImGuiCol_FrameBg), st.ScrollbarRounding);
    if (info.valid && info.chrSize) {
        // The stripe and the bookmark lines are placed by their share of the file over the whole
        // bar, while the thumb moves over the shorter track. They mark positions in the file and
        // need not line up with the thumb's top edge.
        const float y0 = barAt.y + (float)((double)info.chrOffset * side / fileSize);
        const float y1 = barAt.y + (float)((double)(info.chrOffset + info.chrSize) * side / fileSize);
        list->AddRectFilled(ImVec2(barAt.x, y0), ImVec2(barAt.x + 3, y1), ui::kAccent | 0xFF000000u);
    }
    for (const nes::RomBookmark& b : r.bookmarks) {
        const float y = barAt.y + (float)((double)b.offset * side / fileSize);
        list->AddLine(ImVec2(barAt.x, y), ImVec2(barAt.x + barW, y), ImGui::GetColorU32(ImGuiCol_Text, 0.6f));
    }
    const ImGuiCol grab = held ? ImGuiCol_ScrollbarGrabActive : overBar ? ImGuiCol_ScrollbarGrabHovered : ImGuiCol_ScrollbarGrab;
    list->AddRectFilled(ImVec2(barAt.x + 2, thumbTop + 1), ImVec2(barAt.x + barW - 2, thumbTop + thumbH - 1), ImGui::GetColorU32(grab),
                        st.ScrollbarRounding);
    if (overBar && !held) {
        // Clamped because the mouse can be a fraction outside the bar, and the offset shown must
        // lie within the file.
        const double t = std::clamp((double)(my - barAt.y) / side, 0.0, 1.0);
        ImGui::SetTooltip("%s of %s\nDrag to scroll the whole file, click to jump.\nUnder the mouse: %s", hex(r.offset).c_str(),
                          hex(r.bytes.size()).c_str(), hex((uint64_t)(t * (double)r.bytes.size())).c_str());
    }
    // The bar was placed by hand to the right of the page, so the cursor is taken back to the left
    // edge beneath it for the caption.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + side + st.ItemSpacing.y));
    // The second number is the end of the page, one past its last byte, and stops at the file's
    // size when less than 4 KB is left.
    ImGui::TextDisabled("%s - %s", hex(r.offset).c_str(), hex(std::min<size_t>(r.offset + 4096, r.bytes.size())).c_str());
    ImGui::EndChild();
    ImGui::End();
}

