// The Import Image window's Aseprite panel: the window keeps the parsed document beside its
// picture (always the current frame, flattened), steps through frames, reports layers, tags and
// warnings, and turns the document into sprites in one undo step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "app/editor.h"
#include "editor/import_parts.h"
#include "nes/aseprite_sprites.h"
#include "nes/codegen.h"
#include "nes/names.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr const char* kTimes = "\xc3\x97";

// Shown and hidden non-group layers.
void layerCounts(const nes::AseFile& f, int& shown, int& hidden) {
    shown = hidden = 0;
    for (int i = 0; i < (int)f.layers.size(); ++i) {
        if (f.layers[i].type == 1) continue;
        (f.layerShown(i) ? shown : hidden)++;
    }
}

const char* plural(int n) { return n == 1 ? "" : "s"; }

const char* directionSuffix(int d) {
    static const char* const k[] = {"", " (reverse)", " (ping-pong)", " (ping-pong reverse)"};
    return k[std::clamp(d, 0, 3)];
}

}  // namespace

void Editor::importSetAseprite(nes::AseFile file, const std::string& name) {
    auto doc = std::make_shared<const nes::AseFile>(std::move(file));
    uint64_t pastPalette = 0;
    nes::Image first = nes::aseFlatten(*doc, 0, true, &pastPalette);
    importSetAseprite(std::move(doc), std::move(first), name, pastPalette);
}

void Editor::importSetAseprite(std::shared_ptr<const nes::AseFile> doc, nes::Image first, const std::string& name,
                               uint64_t pastPalette) {
    // An Aseprite canvas is art at its own size: no pixel grid to find.
    importLoad(std::move(first), name, nes::PixelGrid());
    ImportState& s = importState;
    s.ase = doc;
    s.aseFrame = 0;
    s.aseFrameChoice = doc->tags.empty() ? 0 : 1;
    s.asePastPalette = pastPalette;
    int shown, hidden;
    layerCounts(*doc, shown, hidden);
    const int frames = (int)doc->frames.size(), tags = (int)doc->tags.size();
    char text[200];
    std::snprintf(text, sizeof text, "Opened %s in Import Image: %dx%d, %d frame%s, %d visible layer%s, %d tag%s.",
                  name.c_str(), doc->width, doc->height, frames, plural(frames), shown, plural(shown), tags,
                  plural(tags));
    // Pixels past the palette would otherwise just be missing from the picture, unexplained.
    const std::string past = nes::asePastPaletteMessage(*doc, pastPalette);
    importLoadStatus(past.empty() ? std::string(text) : std::string(text) + " " + past);
}

void Editor::importAseFrame(int frame) {
    ImportState& s = importState;
    if (!s.ase) return;
    s.aseFrame = std::clamp(frame, 0, std::max(0, (int)s.ase->frames.size() - 1));
    // The frame is composed on the worker with the art and working pictures made from it; the
    // window keeps showing the last frame until then.
    s.pictureCompose = true;
    const bool sel = s.selOn;
    importUnscale();
    s.selOn = sel;
}

void Editor::drawImportAseprite() {
    ImportState& s = importState;
    if (!s.ase) return;
    const std::shared_ptr<const nes::AseFile> keep = s.ase;  // a frame change may not drop it mid-draw
    const nes::AseFile& f = *keep;
    const float fh = ImGui::GetFrameHeight();
    ImGui::SeparatorText("Aseprite");
    const int frames = (int)f.frames.size();
    if (frames > 1) {
        if (iconButton(ICON_PREV, "Previous frame", false, s.aseFrame > 0)) importAseFrame(s.aseFrame - 1);
        ImGui::SameLine(0, 2);
        if (iconButton(ICON_NEXT, "Next frame", false, s.aseFrame + 1 < frames)) importAseFrame(s.aseFrame + 1);
        ImGui::SameLine();
        int shown = s.aseFrame + 1;
        ImGui::SetNextItemWidth(5 * fh);
        if (ImGui::SliderInt("##asefr", &shown, 1, frames, "Frame %d")) importAseFrame(shown - 1);
        logItem(*this, "asefr");
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        std::string tags;
        for (const nes::AseTag& t : f.tags)
            if (t.from <= s.aseFrame && s.aseFrame <= t.to) tags += (tags.empty() ? "" : ", ") + t.name;
        const int ms = s.aseFrame < frames ? f.frames[s.aseFrame].duration : 0;
        ImGui::TextDisabled("of %d \xc2\xb7 %d ms%s%s", frames, ms, tags.empty() ? "" : " \xc2\xb7 ", tags.c_str());
    }
    int shown, hidden;
    layerCounts(f, shown, hidden);
    const int tagCount = (int)f.tags.size();
    char hiddenText[32] = "";
    if (hidden > 0) std::snprintf(hiddenText, sizeof hiddenText, " (+%d hidden)", hidden);
    ImGui::TextDisabled("%d%s%d \xc2\xb7 %d layer%s%s \xc2\xb7 %d tag%s", f.width, kTimes, f.height, shown, plural(shown),
                        hiddenText, tagCount, plural(tagCount));
    if (hidden > 0) {
        if (ImGui::Checkbox("Show hidden layers", &s.aseShowHidden)) importAseFrame(s.aseFrame);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("For the picture here (copy, paste, tiles, screen). New sprite always uses the visible layers.");
    }
    for (const std::string& w : f.warnings) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "%s", w.c_str());
    // Said of the frame shown, as it changes with the frame and with the hidden layers.
    const std::string past = nes::asePastPaletteMessage(f, s.asePastPalette);
    if (!past.empty()) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "%s", past.c_str());
    const bool making = s.aseSpriting.valid();
    if (making) ImGui::BeginDisabled();
    if (ImGui::Button(ICON_SPRITE "  New sprite from Aseprite")) importAseSprite();
    if (making) ImGui::EndDisabled();
    logItem(*this, "New sprite from Aseprite");
    if (making) {
        ImGui::SameLine();
        ImGui::TextDisabled("Making sprites...");
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Layers, frames and frame times become a Pixaroon sprite (undoable).\nColors are reduced to "
                          "sprite palettes with the Dither setting of the Pixels tab.");
    ImGui::Checkbox("Keep layers", &s.aseKeepLayers);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Each visible layer becomes a sprite layer with its own palette (up to %d).\nOff: one flattened "
                          "layer.",
                          8);
    ImGui::SameLine();
    ImGui::Checkbox("Trim", &s.aseTrim);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Crop the canvas to the pixels used (over all frames). The origin stays at the bottom middle of "
                          "the Aseprite canvas.");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Frames");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    const int choice = s.aseFrameChoice;
    std::string preview = "All frames";
    if (choice == 1) preview = "One sprite per tag";
    if (choice >= 2 && choice - 2 < tagCount) preview = "Tag: " + f.tags[choice - 2].name;
    if (ImGui::BeginCombo("##aseframes", preview.c_str())) {
        if (ImGui::Selectable("All frames", choice == 0)) s.aseFrameChoice = 0;
        if (tagCount > 0) {
            if (ImGui::Selectable("One sprite per tag", choice == 1)) s.aseFrameChoice = 1;
            for (int t = 0; t < tagCount; ++t) {
                const nes::AseTag& tag = f.tags[t];
                const std::string item = "Tag: " + tag.name + "  " + std::to_string(tag.from + 1) + "\xe2\x80\x93" +
                                         std::to_string(tag.to + 1) + directionSuffix(tag.direction) + "##t" +
                                         std::to_string(t);
                if (ImGui::Selectable(item.c_str(), choice == 2 + t)) s.aseFrameChoice = 2 + t;
            }
        }
        ImGui::EndCombo();
    }
    logItem(*this, "aseframes");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Palettes");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(s.asePaletteMode == 1 ? 7 * fh : -1);
    static const char* const kModes[] = {"Best match per layer", "One palette", "Fit new colors"};
    ImGui::Combo("##asepal", &s.asePaletteMode, kModes, 3);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Best match: each layer takes the sprite palette closest to its colors.\nOne palette: every "
                          "layer uses the palette chosen here.\nFit new colors: picks 3 NES colors per layer and writes "
                          "them into Sprite palettes 0-3\n(layer 1 to palette 0, layer 2 to palette 1, ...).");
    if (s.asePaletteMode == 1) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        ImGui::SliderInt("##asefix", &s.asePalette, 0, 3, "Sprite %d");
    }
}

void Editor::importAseSprite() {
    ImportState& s = importState;
    if (!s.ase || s.aseSpriting.valid()) return;
    nes::AseSpriteOptions o;
    o.keepLayers = s.aseKeepLayers;
    o.paletteMode = s.asePaletteMode;
    o.palette = s.asePalette;
    o.frameMode = s.aseFrameChoice <= 1 ? s.aseFrameChoice : 2;
    o.tag = s.aseFrameChoice >= 2 ? s.aseFrameChoice - 2 : 0;
    o.trim = s.aseTrim;
    o.dither = s.pixDither;
    o.strength = s.pixStrength;
    o.name = nes::withoutExtension(s.name);
    // Every frame is composed and reduced: the worker does it, on the document it shares and a
    // copy of the true palettes (a playing colour cycle's colours must neither steer the choice
    // of palettes nor be written back).
    const std::shared_ptr<const nes::AseFile> file = s.ase;
    const nes::Palettes palettes = realPalette();
    try {
        s.aseSpriting = importRunDetached([file, o, palettes] {
            ImportState::AseSprites out;
            out.palettes = palettes;
            out.ok = nes::aseToSprites(*file, o, out.palettes, out.result, out.error);
            return out;
        });
    } catch (const std::exception& ex) {
        showError(std::string("Could not make the sprites: ") + ex.what());
        return;
    }
    s.aseSpritingIn = AskedIn::now(doc);
}

void Editor::importAseSpriteUpdate(bool wait) {
    ImportState& s = importState;
    if (!s.aseSpriting.valid() ||
        (!wait && s.aseSpriting.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
        return;
    if (holdForQuestion()) return;  // the sprites would change the document a question is about
    ImportState::AseSprites done;
    try {
        done = s.aseSpriting.get();
    } catch (const std::exception& ex) {
        s.aseSpriting = std::future<ImportState::AseSprites>();
        showError(std::string("Could not make the sprites: ") + ex.what());
        return;
    }
    s.aseSpriting = std::future<ImportState::AseSprites>();
    if (!done.ok) {
        showError(done.error);
        return;
    }
    if (!s.aseSpritingIn.sameProject(doc)) {
        setResultStatus(droppedResultText("the sprites from " + s.name, "asked in"));
        return;
    }
    // Reduced to the palettes of a state since left (an open, an edit, an undo): their colour
    // numbers would show other colours, and fitted colours would go into another palette file.
    if (!s.aseSpritingIn.sameState(doc)) {
        setResultStatus("Dropped the sprites from " + s.name + ": the document changed while they were made. "
                        "Make them again to use them.");
        return;
    }
    nes::AseSpriteResult& r = done.result;
    if (r.sprites.empty()) return;
    doc.editContext = "New sprite from Aseprite";
    doc.beginEdit(r.palettesChanged ? nes::EditPalette : nes::EditSprite);
    // Only the colours the fitting chose are taken: an edit made to the palettes meanwhile stays.
    for (int p = 4; p < 8; ++p)
        for (int e = 1; e < 4; ++e)
            if (r.palettesChanged & nes::aseFittedBit(p - 4, e)) doc.state.palettes.set(p, e, done.palettes.get(p, e));
    const int first = (int)doc.state.sprites.size();
    for (nes::Sprite& sp : r.sprites) {
        sp.name = nes::uniqueName(doc.state.sprites, sp.name);  // a file imported again: "hero 2"
        doc.state.sprites.push_back(std::move(sp));
    }
    ++doc.revision;
    curSpriteIndex = first;
    curFrame = 0;
    curSpriteLayer = 0;
    showSprite = true;
    ImGui::SetWindowFocus("###Sprite");
    activateCanvas(kCanvasSprite);
    const nes::Sprite& sp = doc.state.sprites[first];
    const int made = (int)doc.state.sprites.size() - first;
    std::string status;
    if (made == 1) {
        const int layers = (int)sp.layers.size(), frames = (int)sp.frames.size();
        status = "New sprite \"" + sp.name + "\": " + std::to_string(sp.width) + kTimes + std::to_string(sp.height) + ", " +
                 std::to_string(layers) + " layer" + plural(layers) + ", " + std::to_string(frames) + " frame" +
                 plural(frames) + ".";
    } else {
        status = std::to_string(made) + " new sprites (one per tag), " + std::to_string(sp.width) + kTimes +
                 std::to_string(sp.height) + ".";
    }
    if (r.palettesChanged) status += " Sprite palettes were set from the layers' colors.";
    for (const std::string& m : r.messages) status += " " + m;
    setStatus(status);
}
