// MMC5 mode: switching it on and off (off asks first when the screens would change), and the
// ExRAM exports of the live screen.
#include <imgui.h>

#include <cstdio>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/metasprite.h"

void Editor::setMmc5(bool on, bool force) {
    nes::DocState& s = doc.state;
    if (on == (s.mmc5 != 0)) return;
    if (on) {
        doc.editContext = "MMC5 mode on";
        doc.beginEdit(nes::EditNametable);
        nes::mmc5On(doc.state);
        ++doc.revision;
        setStatus("MMC5 mode: each tile has its own palette and CHR bank. Nothing changed on screen.");
        return;
    }
    mmc5OffCounts = nes::mmc5OffCheck(s);
    const bool quiet = mmc5OffCounts.paletteChanges == 0 && mmc5OffCounts.bankChanges == 0 && s.chr.banks <= 64;
    if (!force && !quiet) {
        mmc5OffAsk = true;
        return;
    }
    doc.editContext = "MMC5 mode off";
    doc.beginEdit(nes::EditNametable);
    nes::mmc5Off(doc.state);
    ++doc.revision;
    setStatus("MMC5 mode off: palettes are per 16x16 area again.");
}

void Editor::drawMmc5Popup() {
    const char* id = "Turn off MMC5 mode?###mmc5off";
    if (mmc5OffAsk) {
        ImGui::OpenPopup(id);
        mmc5OffAsk = false;
    }
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const nes::Mmc5OffCounts& c = mmc5OffCounts;
    ImGui::TextUnformatted("Without MMC5, palettes are per 16x16 area and every tile comes from the BG bank.");
    if (c.paletteChanges > 0)
        ImGui::BulletText("%d tile%s will take the palette most of their 16x16 area uses.", c.paletteChanges,
                          c.paletteChanges == 1 ? "" : "s");
    if (c.bankChanges > 0)
        ImGui::BulletText("%d tile%s come%s from another bank: they'll show the BG bank's tile with the same number.",
                          c.bankChanges, c.bankChanges == 1 ? "" : "s", c.bankChanges == 1 ? "s" : "");
    if (doc.state.chr.banks > 64)
        ImGui::BulletText("The CHR has %d banks; it keeps them, but other mappers see at most %d.", doc.state.chr.banks,
                          64);
    ImGui::TextDisabled("(counted over %d nametable%s; Ctrl+Z undoes it)", c.nametables, c.nametables == 1 ? "" : "s");
    const float fs = ImGui::GetFontSize();
    if (ImGui::Button("Convert by majority", ImVec2(11 * fs, 0))) {
        ImGui::CloseCurrentPopup();
        setMmc5(false, true);
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(6 * fs, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Editor::actionExportExram(bool asSource) {
    const nes::DocState& s = doc.state;
    if (!s.mmc5) return;
    const bool named = s.curScreenItem >= 0 && s.curScreenItem < (int)s.screenItems.size();
    const std::string name = named ? s.screenItems[(size_t)s.curScreenItem].name : std::string("screen");
    const std::string base = nes::cIdentifier(name) + (asSource ? ".s" : ".exram");
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? base : toUtf8(fsPath(folder) / fsPath(base));
    const dialogs::Filter filter = asSource ? dialogs::Filter{"ca65 source", "s"} : dialogs::Filter{"ExRAM binary", "exram"};
    dialogs::requestSave(asSource ? "Export ExRAM (ca65 / cc65)" : "Export ExRAM", {filter}, nativePath(proposed),
                         [this, asSource, name](const std::string& chosen) {
                             if (chosen.empty()) return;
                             int upper = 0;
                             bool mixed = false;
                             std::string message;
                             if (!nes::exportExram(doc.state.nametable, name, asSource,
                                                   nes::exramExportPath(chosen, asSource), upper, mixed, message)) {
                                 showError(message);
                                 return;
                             }
                             setStatus("Exported the ExRAM (upper CHR bank bits $5130 = " + std::to_string(upper) +
                                       ")." +
                                       (mixed ? " Warning: this screen mixes banks from different 256 KB halves, "
                                                "which one screen can't show."
                                              : ""));
                         });
}
