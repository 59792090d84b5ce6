// HUD / UI Boxes window: the list of HUDs and box styles, the selected HUD's settings, drawing a
// HUD into the live screen, and the export of every HUD for the game code.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "editor/hud_widgets.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/gamedata.h"
#include "nes/hud_export.h"
#include "nes/hud_render.h"
#include "nes/names.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

namespace {

using hudui::hexTile;
using hudui::nameField;
using hudui::tileField;
using ui::hoverTip;

// Compares every field it lists, one by one, and drawHud relies on the result to notice edits. A
// new field of HudElem that a widget can change has to be added here too, or changing it alone
// would open no undo step and leave doc.revision as it was.
bool samePart(const nes::HudElem& a, const nes::HudElem& b) {
    return a.kind == b.kind && a.name == b.name && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
           a.style == b.style && a.fill == b.fill && a.text == b.text && a.digits == b.digits && a.zeros == b.zeros &&
           a.preview == b.preview && a.full == b.full && a.half == b.half && a.empty == b.empty && a.tile == b.tile &&
           a.palette == b.palette;
}

// Settings and part count are compared first, then the parts by position, so two HUDs with the
// same parts in another order count as different.
bool sameHud(const nes::Hud& a, const nes::Hud& b) {
    // The size test belongs in this condition: the loop below indexes both part lists with the one
    // counter and would run past the shorter list without it.
    if (a.name != b.name || a.where != b.where || a.fromRow != b.fromRow || a.rows != b.rows || a.split != b.split ||
        a.nametable != b.nametable || a.bgTile != b.bgTile || a.parts.size() != b.parts.size())
        return false;
    for (size_t i = 0; i < a.parts.size(); ++i)
        if (!samePart(a.parts[i], b.parts[i])) return false;
    return true;
}

// Takes the two HUD lists first and then the two style lists, each as a before and after pair. The
// sizes must match before any element is read, so an added or deleted entry is reported at once.
bool sameLists(const std::vector<nes::Hud>& a, const std::vector<nes::Hud>& b, const std::vector<nes::HudBoxStyle>& sa,
               const std::vector<nes::HudBoxStyle>& sb) {
    if (a.size() != b.size() || sa.size() != sb.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameHud(a[i], b[i])) return false;
    // A box style is its name and nine tiles, and both must match.
    for (size_t i = 0; i < sa.size(); ++i)
        if (sa[i].name != sb[i].name || !std::equal(sa[i].tiles, sa[i].tiles + 9, sb[i].tiles)) return false;
    return true;
}

// The position in each of these lists is the value stored in the HUD (where, split, nametable), so
// reordering the entries would change what existing HUDs mean. drawHud also tests for where == 2,
// the window entry, by number.
const char* const kPlaces[] = {"Top strip", "Bottom strip", "Window (any rows)"};
const char* const kSplits[] = {"No split", "Sprite 0 hit", "MMC3 IRQ"};
const char* const kNts[] = {"$2000", "$2400", "$2800", "$2C00"};

bool combo(const char* label, int& value, const char* const* items, int count, float width) {
    return ImGui::Combo(ui::labelFirst(label, width).c_str(), &value, items, count);
}

}  // namespace

// Returns before the save dialog has an answer; the writing is done in the callback. The HUDs are
// read from doc.state there, so the export holds them as they are when the path arrives, not as
// they were when the button was pressed.
void Editor::actionExportHuds() {
    if (doc.state.huds.empty()) return;
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? std::string("hud.s") : toUtf8(fsPath(folder) / fsPath("hud.s"));
    dialogs::requestSave("Export HUDs", {{"ca65 assembly (.s) + C header (.h)", "s"}}, proposed,
                         [this](const std::string& chosen) {
                             // An empty path means there is nothing to write, so it ends quietly
                             // with no error.
                             if (chosen.empty()) return;
                             const std::string source = nes::withDefaultExtension(chosen, "s");
                             // The header goes beside the source under the same base name: hud.s
                             // gives hud.h.
                             const std::string header = nes::withoutExtension(source) + ".h";
                             // Both texts are built before either file is written, so they
                             // describe the same state of the document.
                             const std::string asmText = nes::hudsAsm(doc.state), hText = nes::hudsHeader(doc.state);
                             if (!nes::writeFile(source, std::vector<unsigned char>(asmText.begin(), asmText.end()))) {
                                 showError("Could not write " + source);
                                 return;
                             }
                             // The source stays written: the message names the header that failed.
                             if (!nes::writeFile(header, std::vector<unsigned char>(hText.begin(), hText.end()))) {
                                 showError("Could not write " + header);
                                 return;
                             }
                             setStatus("Exported " + nes::fileNamePart(source) + " and " + nes::fileNamePart(header) + ".");
                         });
}

void Editor::drawHud() {
    if (!showHudMaker) return;
    const float f = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(52 * f, 40 * f), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_GRID_2X2 "  HUD / UI Boxes###HudMaker", &showHudMaker)) {
        // ImGui wants End for every Begin, even one that returned false, so this early return
        // needs its own call.
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    HudState& w = hudWin;
    // Copies taken before any widget runs. The end of the function compares them with the live
    // lists to find this frame's changes and, if needed, uses them as the state to undo to.
    const std::vector<nes::Hud> hudsBefore = s.huds;
    const std::vector<nes::HudBoxStyle> stylesBefore = s.hudBoxStyles;
    // Keeps the low eight bits, so the tile number stays within 0 to 255: 0x1A3 becomes 0xA3.
    const int t = curTile & 0xFF;
    // These are lambdas and not stored flags because the buttons below change the lists and the
    // selection during the frame, so each use has to check again.
    auto validHud = [&] { return w.hudSel >= 0 && w.hudSel < (int)s.huds.size(); };
    auto validStyle = [&] { return w.hudStyleSel >= 0 && w.hudStyleSel < (int)s.hudBoxStyles.size(); };

    // Left column: the HUDs and the box styles.
    ImGui::BeginChild("##hudleft", ImVec2(15 * f, 0), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    ImGui::SeparatorText("HUDs and boxes");
    if (iconButton(ICON_PLUS, "New HUD / UI screen area", false, true)) {
        nes::Hud h;
        h.name = "HUD " + std::to_string(s.huds.size() + 1);
        s.huds.push_back(h);
        w.hudSel = (int)s.huds.size() - 1;
        w.hudPartSel = -1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_DUPLICATE, "Duplicate", false, validHud())) {
        // Copied by value first, since the insert below can move the list's storage. The copy
        // lands right after the original and becomes the selection.
        nes::Hud copy = s.huds[(size_t)w.hudSel];
        copy.name = nes::copyName(s.huds, copy.name);
        s.huds.insert(s.huds.begin() + w.hudSel + 1, copy);
        ++w.hudSel;
    }
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete (undo with Ctrl+Z)", false, validHud())) {
        s.huds.erase(s.huds.begin() + w.hudSel);
        w.hudPartSel = -1;
        // Keeps the selection inside the shortened list. Deleting the last of three HUDs gives
        // min(2, 1) = 1; deleting the only one gives -1, which validHud rejects.
        w.hudSel = std::min(w.hudSel, (int)s.huds.size() - 1);
    }
    if (s.huds.empty()) ImGui::TextDisabled("Add a HUD: a status bar\n(score, lives, health...)\nor a text / menu box.");
    for (size_t i = 0; i < s.huds.size(); ++i) {
        char label[96];
        // ImGui hides what follows ## but still uses it for the widget's ID, so HUDs that share a
        // name stay separate rows.
        std::snprintf(label, sizeof label, "%s##hud%d", s.huds[i].name.c_str(), (int)i);
        if (ImGui::Selectable(label, (int)i == w.hudSel)) {
            w.hudSel = (int)i;
            // The part selection belonged to the HUD selected before, so it is dropped.
            w.hudPartSel = -1;
        }
        logItem(*this, "hud" + std::to_string(i));
    }

    ImGui::SeparatorText("Box styles");
    if (iconButton(ICON_PLUS,
                   "New box style from the 3\xc3\x97" "3 tiles starting at the Tileset's current tile\n"
                   "(top-left, top, top-right / left, fill, right / bottom-left, bottom, bottom-right)",
                   false, true)) {
        s.hudBoxStyles.push_back(nes::hudStyleFromBlock(t, "Box " + std::to_string(s.hudBoxStyles.size() + 1)));
        w.hudStyleSel = (int)s.hudBoxStyles.size() - 1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete style", false, validStyle())) {
        const int d = w.hudStyleSel;
        s.hudBoxStyles.erase(s.hudBoxStyles.begin() + d);
        // Parts refer to styles by index, so the indices move with the list. With style 1 deleted,
        // a part using 2 now uses 1, one using 1 falls back to 0, and one using 0 is untouched.
        // The max keeps the index from going negative when style 0 is deleted.
        for (nes::Hud& h : s.huds)
            for (nes::HudElem& e : h.parts)
                if (e.kind == 0 && e.style >= d) e.style = std::max(0, e.style - 1);
        w.hudStyleSel = std::min(w.hudStyleSel, (int)s.hudBoxStyles.size() - 1);
    }
    for (size_t i = 0; i < s.hudBoxStyles.size(); ++i) {
        char label[96];
        std::snprintf(label, sizeof label, "%s##st%d", s.hudBoxStyles[i].name.c_str(), (int)i);
        if (ImGui::Selectable(label, (int)i == w.hudStyleSel)) w.hudStyleSel = (int)i;
        logItem(*this, "style" + std::to_string(i));
    }
    if (validStyle()) {
        nes::HudBoxStyle& st = s.hudBoxStyles[(size_t)w.hudStyleSel];
        nameField("##stname", st.name, -FLT_MIN);
        for (int k = 0; k < 9; ++k) {
            // Breaks the nine fields into three rows: k = 0, 3 and 6 start a new line.
            if (k % 3) ImGui::SameLine(0, 2);
            // All nine fields share the label ##bt, so the pushed index is what tells them apart.
            ImGui::PushID(k);
            hexTile("##bt", st.tiles[k], 2.4f * f);
            ImGui::PopID();
        }
        if (ImGui::Button("From Tileset (3\xc3\x97" "3)")) {
            const nes::HudBoxStyle from = nes::hudStyleFromBlock(t, st.name);
            // Only the tiles are taken over; the style keeps its name.
            std::copy(from.tiles, from.tiles + 9, st.tiles);
        }
        char tip[80];
        std::snprintf(tip, sizeof tip, "The 3\xc3\x97" "3 tiles starting at the Tileset's current tile ($%02X)", t);
        hoverTip(tip);
    }
    ImGui::EndChild();

    // Right column: the selected HUD.
    ImGui::SameLine();
    ImGui::BeginChild("##hudright", ImVec2(0, 0));
    if (!validHud()) {
        ImGui::TextDisabled("Select or add a HUD.");
    } else {
        // This reference is taken after the left column has finished adding, duplicating and
        // deleting, as those can move or remove the element.
        nes::Hud& h = s.huds[(size_t)w.hudSel];
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Name");
        ImGui::SameLine();
        nameField("##hudname", h.name, 9 * f);
        logItem(*this, "name");
        ImGui::SameLine();
        if (ImGui::Button(ICON_EXPORT_CODE "  Export .s / .h...")) actionExportHuds();
        logItem(*this, "export");
        hoverTip("All HUDs: their tile rows and attributes, and a table of the live fields\n"
                 "(PPU address, length, tiles) the game updates; plus a C header.");

        combo("Where", h.where, kPlaces, 3, 9 * f);
        logItem(*this, "where");
        ImGui::SameLine();
        ImGui::SliderInt(ui::labelFirst("Rows", 5 * f).c_str(), &h.rows, 1, 30, "%d", ImGuiSliderFlags_AlwaysClamp);
        logItem(*this, "rows");
        if (h.where == 2) {
            ImGui::SameLine();
            // The upper limit follows the height so that the window ends within the 30 rows: with
            // 4 rows the last start is 26.
            ImGui::SliderInt(ui::labelFirst("From row", 5 * f).c_str(), &h.fromRow, 0, 30 - h.rows, "%d",
                             ImGuiSliderFlags_AlwaysClamp);
        }

        combo("Split", h.split, kSplits, 3, 9 * f);
        hoverTip("How the game keeps the HUD still while the playfield scrolls:\n"
                 "sprite 0 hit (any mapper; put sprite 0 on a solid pixel at the split line) or an MMC3 scanline IRQ.");
        ImGui::SameLine();
        combo("Nametable", h.nametable, kNts, 4, 5 * f);
        ImGui::SameLine();
        // A negative bgTile stands for keeping the screen. Clearing the box sets tile 0, so a tile
        // chosen earlier is not remembered.
        bool keep = h.bgTile < 0;
        if (ImGui::Checkbox("Keep the screen under it", &keep)) h.bgTile = keep ? -1 : 0;
        logItem(*this, "keep");
        if (h.bgTile >= 0) {
            ImGui::SameLine();
            tileField("Background tile", h.bgTile, t, false);
        }

        ImGui::Checkbox("Show the current screen behind", &w.hudShowScreen);
        logItem(*this, "showScreen");
        ImGui::SameLine();
        ImGui::Checkbox("Show on the Nametable", &hudOnNametable);
        logItem(*this, "onNametable");
        hoverTip("Draws this HUD over the Nametable view (not into it).");
        ImGui::SameLine();
        if (ImGui::Button("Draw into the Nametable")) {
            doc.editContext = "HUD into the nametable";
            // The step is opened before hudRender writes to the nametable, so that undo has the
            // earlier screen to return to.
            doc.beginEdit(nes::EditNametable);
            nes::hudRender(s, h, s.nametable);
            ++doc.revision;
            setStatus("Drew \"" + h.name + "\" into the nametable (undo with Ctrl+Z).");
        }
        logItem(*this, "draw");
        // Both calls get the live HUD and come before the comparison below, so a change they make
        // to it is caught like those of the widgets above.
        hudPreview(h);
        hudPartsEditor(h);
    }
    ImGui::EndChild();

    // The widgets write straight into the document; the frame's changes join the step of the
    // interaction under way, or open one holding the state before them.
    if (!sameLists(hudsBefore, s.huds, stylesBefore, s.hudBoxStyles)) {
        if (!w.hudEditOpened) {
            // By now the lists already hold the edit, so they are set aside and the old ones put
            // back while beginEdit runs, then the edited ones return. Dragging Rows from 4 to 7
            // opens a step holding 4 on the first changed frame; later frames skip this block, so
            // one undo goes back to 4.
            std::vector<nes::Hud> hudsAfter = std::move(s.huds);
            std::vector<nes::HudBoxStyle> stylesAfter = std::move(s.hudBoxStyles);
            s.huds = hudsBefore;
            s.hudBoxStyles = stylesBefore;
            doc.editContext = "HUD";
            doc.beginEdit(nes::EditNametable);
            s.huds = std::move(hudsAfter);
            s.hudBoxStyles = std::move(stylesAfter);
            w.hudEditOpened = true;
        }
        // Raised on each changed frame, including those that join a step already open.
        ++doc.revision;
    }
    // Once no widget is held, the interaction is over and the next change opens a step of its own.
    // This must come after the comparison, so that a change made on the releasing frame still
    // joins the open step.
    if (!ImGui::IsAnyItemActive()) w.hudEditOpened = false;
    ImGui::End();
}
