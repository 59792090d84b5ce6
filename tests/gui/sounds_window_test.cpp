// The Sounds window in a real window: the list's rows through the toolbar and the table's fields,
// preview playback on an output the test's clock drives, the dialogs' actions through the responder, and the
// "Where they play" tabs. Leaves a picture of the window next to the test binary.
#include <cfloat>

#include "app/audio.h"
#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/fileio.h"
#include "nes/sound_list.h"

class SoundsWindow : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        audio::setBackendForTests(audio::Backend::Driven);
        editor->showSounds = true;
        frames(3);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        audio::setBackendForTests(audio::Backend::System);
        GuiFixture::TearDown();
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre("Sounds/" + key);
        click(c.x, c.y);
        frames(2);
    }
    // Clicks into a field, selects what it holds and types `text` over it.
    void typeInto(const std::string& key, const std::string& text) {
        clickItem(key);
        chord(ImGuiMod_Ctrl | ImGuiKey_A);
        typeText(text);
    }
    // Clicks the item of an open combo whose text is `label`.
    bool pickInCombo(const std::string& label) {
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::string(w->Name).rfind("##Combo_", 0) == 0) popup = w;
        if (!popup) return false;
        const float line = ImGui::GetTextLineHeightWithSpacing();
        const std::string want = withoutSpaces(label);
        for (int i = 0; i < 32; ++i) {
            const float y = popup->Pos.y + popup->WindowPadding.y + (i + 0.5f) * line;
            if (y > popup->Pos.y + popup->Size.y) return false;
            if (comboLine(popup, i) == want) {
                click(popup->Pos.x + 10, y);
                frames(2);
                return true;
            }
        }
        return false;
    }
    // The text of line i of a combo popup, from the glyphs drawn in that line's band.
    static std::string comboLine(ImGuiWindow* popup, int i) {
        const float line = ImGui::GetTextLineHeightWithSpacing();
        const float top = popup->Pos.y + popup->WindowPadding.y + i * line, bottom = top + line;
        std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
        for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible) glyphs.emplace(std::make_pair(g.U0, g.V0), &g);
        std::string out;
        const ImVector<ImDrawVert>& v = popup->DrawList->VtxBuffer;
        for (int k = 0; k + 3 < v.Size; ++k) {
            auto it = glyphs.find({v[k].uv.x, v[k].uv.y});
            if (it == glyphs.end() || v[k + 2].uv.x != it->second->U1 || v[k + 2].uv.y != it->second->V1) continue;
            const float cy = (v[k].pos.y + v[k + 2].pos.y) * 0.5f;
            if (cy >= top && cy < bottom) {
                char utf8[5];
                out += ImTextCharToUtf8(utf8, it->second->Codepoint);
            }
            k += 3;
        }
        return out;
    }
    void keepPicture(const std::string& file) {
        ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frames(2);
        EXPECT_TRUE(saveWindowShot("Sounds", file)) << file;
    }
    std::vector<nes::SoundDef>& defs() { return editor->doc.state.soundDefs; }
};

TEST_F(SoundsWindow, RowsAreAddedNamedNumberedAndDeleted) {
    ASSERT_TRUE(shown("Sounds"));
    nes::Document& doc = editor->doc;
    clickItem("addMusic");
    clickItem("addSfx");
    clickItem("addMusic");
    ASSERT_EQ(defs().size(), 3u);
    EXPECT_EQ(defs()[0].name, "Music 1");
    EXPECT_EQ(defs()[1].name, "Sfx 2");
    EXPECT_EQ(defs()[1].number, 0);
    EXPECT_EQ(defs()[2].name, "Music 3");
    EXPECT_EQ(defs()[2].number, 1);
    EXPECT_EQ(doc.undoLabels.back(), "Add sound \xc2\xb7 Sprite");

    // The number is kept within a byte.
    typeInto("no0", "300");
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(defs()[0].number, 255);
    typeInto("no0", "-5");
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(defs()[0].number, 0);

    // A name is taken on Enter only, and never an empty one.
    typeInto("name1", "Jump");
    EXPECT_EQ(defs()[1].name, "Sfx 2");
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(defs()[1].name, "Jump");
    typeInto("name1", "");
    key(ImGuiKey_Backspace);
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(defs()[1].name, "Jump");

    // Deleting the playing sound stops it and repairs the references.
    defs()[1].previewPath = std::string(PIXAROON_TEST_DATA) + "/tone_quarter_second.ogg";
    editor->doc.state.nametable.soundIndex = 2;
    editor->doc.state.gameStates = {{"Title", 1}};
    editor->doc.state.frameSounds = {{"Hero", 0, 0}};
    audio::setBackendForTests(audio::Backend::Driven);
    frames(1);
    clickItem("play1");
    ASSERT_EQ(editor->sounds.playingSound, 1) << editor->statusText;
    ASSERT_TRUE(audio::playing());
    rightClick(centre("Sounds/name1"));
    // The menu is a window of its own: its item is logged under the menu's name.
    std::string menuItem;
    for (const auto& it : editor->tileWin.items)
        if (it.first.size() > 7 && it.first.compare(it.first.size() - 7, 7, "/delete") == 0) menuItem = it.first;
    ASSERT_FALSE(menuItem.empty());
    const ImVec2 del = centre(menuItem);
    click(del.x, del.y);
    frames(2);
    EXPECT_EQ(defs().size(), 2u);
    EXPECT_EQ(doc.undoLabels.back(), "Delete sound \xc2\xb7 Sprite");
    EXPECT_FALSE(audio::playing());
    EXPECT_EQ(editor->sounds.playingSound, -1);
    EXPECT_EQ(editor->doc.state.nametable.soundIndex, 1);
    EXPECT_EQ(editor->doc.state.gameStates[0].music, -1);
    EXPECT_EQ(editor->doc.state.frameSounds[0].sound, 0);
    keepPicture("sounds_window.png");
}

TEST_F(SoundsWindow, TheLastOfFortyRowsIsReachedByScrollingAndTakesANumber) {
    for (int i = 0; i < 40; ++i) defs().push_back(nes::newSound(editor->doc.state, i % 2 == 0));
    frames(2);
    ASSERT_TRUE(wheelToEnd(tableWindow("Sounds", "##snd")));
    const int before = defs()[38].number;
    typeInto("no39", "77");
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(defs()[39].number, 77);
    EXPECT_EQ(defs()[38].number, before);
}

TEST_F(SoundsWindow, PlayingRowClearsWhenThePreviewEnds) {
    defs() = {nes::SoundDef{"Tone", 0, 3, std::string(PIXAROON_TEST_DATA) + "/tone_quarter_second.ogg"},
              nes::SoundDef{"Silent", 0, 4, ""}};
    frames(2);
    clickItem("play0");
    ASSERT_EQ(editor->sounds.playingSound, 0) << editor->statusText;
    // The quarter second of sound plays only as the test says.
    audio::advanceForTests(0.2);
    frames(2);
    EXPECT_EQ(editor->sounds.playingSound, 0);
    audio::advanceForTests(0.1);
    frames(1);
    EXPECT_EQ(editor->sounds.playingSound, -1);
    // No preview file: the button is off, and a call anyway says why.
    editor->playSound(1);
    EXPECT_EQ(editor->statusText, "\"Silent\" has no preview file: pick one with the folder button, or Find previews.");
    // A file that cannot be played leaves the playing row as it was, and says why.
    defs()[1].previewPath = temp / "missing.ogg";
    editor->playSound(1);
    EXPECT_EQ(editor->sounds.playingSound, -1);
    EXPECT_FALSE(editor->statusText.empty());
}

TEST_F(SoundsWindow, DialogActionsImportFindAndExport) {
    // Import through the dialog.
    const std::string constants = temp / "sounds.inc";
    temp.write("sounds.inc", "MUS_TITLE = 1\nSFX_JUMP = $0A\n; nothing = else\n");
    std::string title;
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        title = r.title;
        return std::vector<std::string>{constants};
    });
    const size_t steps = editor->doc.undoStack.size();
    clickItem("import");
    EXPECT_EQ(title, "Import Sound Names");
    ASSERT_EQ(defs().size(), 2u);
    EXPECT_EQ(defs()[0].isMusic, 1);
    EXPECT_EQ(defs()[1].number, 10);
    EXPECT_EQ(editor->statusText, "Read 2 sound names and numbers.");
    temp.write("sounds.inc", "nothing here\n");
    clickItem("import");
    EXPECT_EQ(editor->statusText, "No NAME = number lines found (also reads #define NAME number and NAME .equ number).");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);

    // Find previews: the name's key ignores case, spaces and symbols, and any case of extension.
    std::filesystem::create_directories(temp.path / "audio" / "sub");
    temp.write("audio/sub/Mus Title.OGG", "x");
    temp.write("audio/sfx-jump.txt", "x");
    defs().push_back(nes::SoundDef{"Coin", 0, 2, "/old/coin.wav"});
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        title = r.title;
        return std::vector<std::string>{temp / "audio"};
    });
    clickItem("find");
    EXPECT_EQ(title, "Folder with the exported sound files");
    EXPECT_EQ(defs()[0].previewPath, temp / "audio/sub/Mus Title.OGG");
    EXPECT_EQ(defs()[1].previewPath, "");
    EXPECT_EQ(defs()[2].previewPath, "/old/coin.wav");
    EXPECT_EQ(editor->statusText, "Matched 1 of 3 sounds to files (by name).");
    EXPECT_EQ(editor->doc.undoLabels.back(), "Find sound previews \xc2\xb7 Sprite");

    // Export: the header beside the source, also without an extension and with a dot in a folder.
    std::filesystem::create_directories(temp.path / "my.game");
    const std::string chosen = temp / "my.game/sounds";
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        title = r.title;
        EXPECT_EQ(r.defaultName, "sounds.s");
        return std::vector<std::string>{chosen};
    });
    clickItem("export");
    EXPECT_EQ(title, "Export Sounds");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(chosen, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), nes::soundsAsm(editor->doc.state));
    ASSERT_TRUE(nes::readFile(chosen + ".h", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), nes::soundsHeader(editor->doc.state));
    EXPECT_EQ(editor->statusText, "Exported the sound constants and tables (.s and .h).");
}

TEST_F(SoundsWindow, PlacementTabsNameNewEntriesAndChooseNone) {
    nes::DocState& s = editor->doc.state;
    s.soundDefs = {nes::SoundDef{"Theme", 1, 0, ""}, nes::SoundDef{"Step", 0, 1, ""}};
    nes::NtObjType bat;
    bat.name = "Bat";
    s.ntObjTypes = {bat};
    s.sprites = {nes::Sprite::make("Hero", 16, 16)};
    editor->curSpriteIndex = 0;
    editor->curFrame = 0;
    frames(2);

    clickItem("tabStates");
    for (int i = 0; i < 6; ++i) clickItem("addState");
    ASSERT_EQ(s.gameStates.size(), 6u);
    EXPECT_EQ(s.gameStates[2].name, "Game Over");
    EXPECT_EQ(s.gameStates[5].name, "State 6");
    clickItem("stateDelete1");
    EXPECT_EQ(s.gameStates[1].name, "Game Over");
    clickItem("addState");
    EXPECT_EQ(s.gameStates.back().name, "State 6");
    EXPECT_EQ(editor->doc.undoLabels.back(), "Add game state \xc2\xb7 Sprite");

    clickItem("tabObjects");
    for (int i = 0; i < 7; ++i) clickItem("addEvent0");
    ASSERT_EQ(s.ntObjTypes[0].sounds.size(), 7u);
    EXPECT_EQ(s.ntObjTypes[0].sounds[5].event, "attack");
    EXPECT_EQ(s.ntObjTypes[0].sounds[6].event, "event7");

    // "(none)" on a frame without a sound is still one undo step, and changes nothing else.
    clickItem("tabFrames");
    const size_t steps = editor->doc.undoStack.size();
    clickItem("frameSound");
    ASSERT_TRUE(pickInCombo("(none)"));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Frame sound \xc2\xb7 Sprite");
    EXPECT_TRUE(s.frameSounds.empty());
    // The chooser of effects offers Step and not Theme.
    clickItem("frameSound");
    ASSERT_TRUE(pickInCombo("Step"));
    ASSERT_EQ(s.frameSounds.size(), 1u);
    EXPECT_EQ(s.frameSounds[0].sprite, "Hero");
    EXPECT_EQ(s.frameSounds[0].sound, 1);
    clickItem("frameSound");
    EXPECT_FALSE(pickInCombo("Theme"));
    key(ImGuiKey_Escape);
    frames(2);

    clickItem("tabOverview");
    EXPECT_NE(drawnText("Sounds").find(withoutSpaces("Step  (1)")), std::string::npos);
    EXPECT_NE(drawnText("Sounds").find(withoutSpaces("Theme  (not used)")), std::string::npos);
    keepPicture("sounds_overview.png");
}
