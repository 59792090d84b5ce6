/*
 * Checks the shortcut table behind keys:: from its default rows through to saving and reloading.
 * Text is parsed into integer chords, chords sit in two slots per action, and they are turned back
 * into text for labels, the shortcuts file and the settings. Tests that press keys queue events on
 * the GUI context first and then ask inside a frame, since queued events take effect when a frame
 * starts. The table is shared by the whole process, so the fixture resets it around each test.
 * Rows are often addressed by position, which makes the table order part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/app/ui_test_context.h"
#include "ui/shortcuts.h"

namespace {

// A chord is one integer: modifier bits OR-ed with a single key. Zero means that no chord is set.
constexpr int C = ImGuiMod_Ctrl, S = ImGuiMod_Shift, A = ImGuiMod_Alt, W = ImGuiMod_Super;

// The context is a member, so it already exists when SetUp runs and still exists during TearDown.
// Resetting on both sides means a test starts from the defaults and leaves no edited chords
// behind, even when an assertion ends it early.
class Keys : public ::testing::Test {
protected:
    UiTestContext ui;
    void SetUp() override { keys::resetAll(); }
    void TearDown() override { keys::resetAll(); }
    // Sends the state of all four modifiers, not just the ones that are set, so setMods(0)
    // releases whatever an earlier call pressed. The change is seen in the next frame.
    void setMods(int mods) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiMod_Ctrl, (mods & C) != 0);
        io.AddKeyEvent(ImGuiMod_Shift, (mods & S) != 0);
        io.AddKeyEvent(ImGuiMod_Alt, (mods & A) != 0);
        io.AddKeyEvent(ImGuiMod_Super, (mods & W) != 0);
    }
};

TEST_F(Keys, TableHas59RowsWithTheDefaults) {
    const auto& t = keys::actions();
    ASSERT_EQ(t.size(), 59u);
    EXPECT_STREQ(t[0].id, "file.new");
    EXPECT_STREQ(t[58].id, "sprite.play");
    // Other tests edit row 6 directly and expect redo there, so moving this row breaks them too.
    EXPECT_EQ(keys::indexOf("edit.redo"), 6);
    EXPECT_EQ(t[6].chord, C | ImGuiKey_Y);
    EXPECT_EQ(t[6].chord2, C | S | ImGuiKey_Z);
    EXPECT_TRUE(t[6].repeat);
    EXPECT_STREQ(t[17].label, "Rotate 90\xC2\xB0");
    EXPECT_STREQ(t[35].id, "color.1");
    EXPECT_STREQ(t[35].label, "Color 0");
    EXPECT_EQ(keys::indexOf("nope"), -1);
    EXPECT_EQ(keys::indexOf(nullptr), -1);
    // Actions without a default key still have a row, with both slots zero, so that a user can
    // bind them.
    for (const char* none : {"tool.gradient", "tool.blur", "tool.smudge"}) {
        const auto& a = t[keys::indexOf(none)];
        EXPECT_EQ(a.chord, 0) << none;
        EXPECT_EQ(a.chord2, 0) << none;
    }
    // View rows are split by the Game and Nametable rows.
    EXPECT_STREQ(t[47].category, "View");
    EXPECT_STREQ(t[48].category, "Game");
    EXPECT_STREQ(t[49].category, "Nametable");
    EXPECT_STREQ(t[50].category, "View");
}

TEST_F(Keys, LabelsInDisplayForm) {
    // With both set to false the first key is shown alone; with true the two are joined by " / ".
    // An action without keys and an unknown id both give an empty label.
    struct Case { const char* id; bool both; const char* text; } cases[] = {
        {"edit.redo", false, "Ctrl+Y"},
        {"edit.redo", true, "Ctrl+Y / Ctrl+Shift+Z"},
        {"brush.bigger", true, "= / Num +"},
        {"brush.smaller", true, "- / Num -"},
        {"edit.apply", true, "Enter / Num Enter"},
        {"edit.cancel", false, "Esc"},
        {"edit.clear", false, "Del"},
        {"tile.left", false, "Left"},
        {"tile.prev", false, "["},
        {"sprite.play", false, "Space"},
        {"file.importClip", false, "Ctrl+Shift+V"},
        {"tool.gradient", true, ""},
        {"no.such", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(keys::label(c.id, c.both), c.text) << c.id;

    // First slot cleared: the second key alone, with or without both.
    keys::current()[6].first = 0;
    EXPECT_EQ(keys::label("edit.redo", false), "Ctrl+Shift+Z");
    EXPECT_EQ(keys::label("edit.redo", true), "Ctrl+Shift+Z");
}

TEST_F(Keys, ChordNamesBothForms) {
    // chordName gives the form that is stored, chordPretty the one shown to users: Super becomes
    // Win and LeftArrow becomes Left. The modifiers come out in a fixed order, whatever order they
    // were combined in.
    int all = C | S | A | W | ImGuiKey_A;
    EXPECT_EQ(keys::chordName(all), "Ctrl+Shift+Alt+Super+A");
    EXPECT_EQ(keys::chordPretty(all), "Ctrl+Shift+Alt+Win+A");
    EXPECT_EQ(keys::chordName(0), "");
    EXPECT_EQ(keys::chordPretty(0), "");
    EXPECT_EQ(keys::chordName(ImGuiKey_KeypadEnter), "KeypadEnter");
    EXPECT_EQ(keys::chordName(A | ImGuiKey_F4), "Alt+F4");
    EXPECT_EQ(keys::chordName(W | ImGuiKey_LeftArrow), "Super+LeftArrow");
    EXPECT_EQ(keys::chordPretty(W | ImGuiKey_LeftArrow), "Win+Left");
    EXPECT_EQ(keys::chordPretty(ImGuiKey_GraveAccent), "`");
}

TEST_F(Keys, ParsesBothTextForms) {
    int ctrlShiftZ = C | S | ImGuiKey_Z;
    // Modifiers may come in any order and may repeat, because they are merged as bits. Spaces and
    // a carriage return at the ends are dropped, but a leading tab is not. Names are
    // case-sensitive, and a modifier cannot serve as the key itself. Unreadable text gives 0 just
    // as empty text does, so the result alone cannot tell the two apart.
    struct Case { const char* text; int chord; } cases[] = {
        {"Shift+Ctrl+Z", ctrlShiftZ},
        {"Ctrl+Shift+Z", ctrlShiftZ},
        {"Ctrl+Ctrl+Shift+Z", ctrlShiftZ},
        {" Ctrl+Shift+Z\r", ctrlShiftZ},
        {"Ctrl+Shift+Z  \r ", ctrlShiftZ},
        {"Win+Left", W | ImGuiKey_LeftArrow},
        {"Super+LeftArrow", W | ImGuiKey_LeftArrow},
        {"Num Enter", ImGuiKey_KeypadEnter},
        {"KeypadEnter", ImGuiKey_KeypadEnter},
        {"Num +", ImGuiKey_KeypadAdd},
        {"=", ImGuiKey_Equal},
        {"Ctrl+=", C | ImGuiKey_Equal},
        {"MouseMiddle", ImGuiKey_MouseMiddle},
        {"", 0},
        {"   ", 0},
        {"Ctrl+", 0},
        {"Shift+", 0},
        {"ctrl+z", 0},
        {"Control+Z", 0},
        {"None", 0},
        {"Left Arrow", 0},
        {"LeftCtrl", 0},
        {"Ctrl+Nope", 0},
        {"\tA", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(keys::parseChord(c.text), c.chord) << '"' << c.text << '"';
}

TEST_F(Keys, EveryCapturableChordRoundTripsThroughBothNames) {
    for (int key = ImGuiKey_NamedKey_BEGIN; key <= ImGuiKey_AppForward; ++key) {
        // Modifier keys are skipped because the parser refuses them as the main key, as "LeftCtrl"
        // shows above.
        if (key >= ImGuiKey_LeftCtrl && key <= ImGuiKey_RightSuper) continue;
        for (int mods : {0, C, C | S, A | W, C | S | A | W}) {
            int chord = key | mods;
            EXPECT_EQ(keys::parseChord(keys::chordName(chord)), chord) << keys::chordName(chord);
            EXPECT_EQ(keys::parseChord(keys::chordPretty(chord)), chord) << keys::chordPretty(chord);
        }
    }
}

TEST_F(Keys, FindResetAndDefaults) {
    int slot = -1;
    EXPECT_EQ(keys::findChord(C | ImGuiKey_Z, -1, &slot), 5);
    EXPECT_EQ(slot, 0);
    // The second argument names a row to leave out. Ctrl+Z belongs to row 5, so leaving that row
    // out finds nothing, which lets an action be checked against the others without clashing with
    // itself.
    EXPECT_EQ(keys::findChord(C | ImGuiKey_Z, 5, &slot), -1);
    EXPECT_EQ(keys::findChord(C | S | ImGuiKey_Z, -1, &slot), 6);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(keys::findChord(C | S | ImGuiKey_Z, -1, nullptr), 6);
    // An empty chord must match nothing; otherwise the first unbound slot would be reported as a
    // conflict.
    EXPECT_EQ(keys::findChord(0, -1, &slot), -1);

    keys::current()[0] = {C | S | ImGuiKey_N, 0};
    EXPECT_FALSE(keys::isDefault(0));
    // Both indices lie just outside the valid range 0 to 58 and must change nothing. If -1 were
    // clamped to 0, row 0 would be back at its default and the next check would fail.
    keys::reset(-1);
    keys::reset(59);
    EXPECT_FALSE(keys::isDefault(0));
    keys::reset(0);
    EXPECT_TRUE(keys::isDefault(0));
    keys::current()[3] = {0, 0};
    keys::current()[40] = {ImGuiKey_F2, ImGuiKey_F3};
    keys::resetAll();
    for (int i = 0; i < 59; ++i) EXPECT_TRUE(keys::isDefault(i)) << i;
}

TEST_F(Keys, PressedMatchesModifiersExactly) {
    // Presses a chord, asks within that frame whether the action fired, then releases everything
    // and runs one more frame. Without that last frame the key would still count as held and the
    // next press would not be a new one.
    auto pressIn = [&](int mods, ImGuiKey key, const char* id) {
        setMods(mods);
        ImGui::GetIO().AddKeyEvent(key, true);
        bool fired = false;
        ui.frame([&] { fired = keys::pressed(id); });
        ImGui::GetIO().AddKeyEvent(key, false);
        setMods(0);
        ui.frame();
        return fired;
    };
    EXPECT_TRUE(pressIn(C, ImGuiKey_Y, "edit.redo"));
    EXPECT_TRUE(pressIn(C | S, ImGuiKey_Z, "edit.redo"));
    // Undo is plain Ctrl+Z, so the extra Shift must keep it from firing along with redo.
    EXPECT_FALSE(pressIn(C | S, ImGuiKey_Z, "edit.undo"));
    EXPECT_TRUE(pressIn(C, ImGuiKey_Z, "edit.undo"));
    EXPECT_FALSE(pressIn(C, ImGuiKey_Z, "no.such"));
    EXPECT_FALSE(pressIn(0, ImGuiKey_Z, "tool.gradient"));
    // The keypad key sits in the second slot, so this covers a match outside the first one.
    EXPECT_TRUE(pressIn(0, ImGuiKey_KeypadAdd, "brush.bigger"));
}

TEST_F(Keys, RepeatOnlyForRepeatingActions) {
    ImGuiIO& io = ImGui::GetIO();
    // Counts how often an action fires while its key is held. Sixty frames of 1/60 s make one
    // second, well past ImGui's default repeat delay, so a repeating action fires more than once
    // and the others exactly once.
    auto holdCount = [&](ImGuiKey key, const char* id) {
        setMods(C);
        io.AddKeyEvent(key, true);
        int count = 0;
        for (int f = 0; f < 60; ++f) ui.frame([&] { count += keys::pressed(id) ? 1 : 0; });
        io.AddKeyEvent(key, false);
        setMods(0);
        ui.frame();
        return count;
    };
    EXPECT_GT(holdCount(ImGuiKey_Z, "edit.undo"), 1);
    EXPECT_EQ(holdCount(ImGuiKey_N, "file.new"), 1);
}

TEST_F(Keys, ChordPressedNowCapturesKeysWithModifiers) {
    ImGuiIO& io = ImGui::GetIO();
    auto capture = [&](int mods, ImGuiKey key) {
        setMods(mods);
        // ImGuiKey_None stands for a press of modifiers alone, so no key event is queued for it.
        if (key != ImGuiKey_None) io.AddKeyEvent(key, true);
        int got = -1;
        ui.frame([&] { got = keys::chordPressedNow(); });
        if (key != ImGuiKey_None) io.AddKeyEvent(key, false);
        setMods(0);
        ui.frame();
        return got;
    };
    // The literal numbers pin the library's key numbering as well: Ctrl+A is 0x1000 for Ctrl
    // combined with 546 for A.
    EXPECT_EQ(capture(0, ImGuiKey_Backspace), 523);
    EXPECT_EQ(capture(0, ImGuiKey_Escape), 526);
    EXPECT_EQ(capture(C, ImGuiKey_A), 0x1000 | 546);
    EXPECT_EQ(capture(C, ImGuiKey_Escape), C | ImGuiKey_Escape);
    // A modifier alone is no chord.
    io.AddKeyEvent(ImGuiKey_LeftShift, true);
    EXPECT_EQ(capture(S, ImGuiKey_None), 0);
    io.AddKeyEvent(ImGuiKey_LeftShift, false);
    ui.frame();
}

TEST_F(Keys, SerializeWritesLinesInTableOrder) {
    // With true, just the rows that differ from their defaults are written, so an untouched table
    // gives no text.
    EXPECT_EQ(keys::serialize(true), "");
    std::string all = keys::serialize(false);
    int lines = 0;
    for (char ch : all) lines += ch == '\n';
    EXPECT_EQ(lines, 59);
    EXPECT_EQ(all.substr(0, all.find('\n')), "file.new=Ctrl+N|");
    // The leading line break in the search text makes sure that the id starts its line.
    EXPECT_NE(all.find("\nedit.redo=Ctrl+Y|Ctrl+Shift+Z\n"), std::string::npos);
    EXPECT_NE(all.find("\nedit.cancel=Escape|\n"), std::string::npos);
    EXPECT_NE(all.find("\ntool.blur=|\n"), std::string::npos);
    const std::string last = "\nsprite.play=Space|\n";
    EXPECT_EQ(all.substr(all.size() - last.size()), last);

    keys::current()[6].second = 0;
    EXPECT_EQ(keys::serialize(true), "edit.redo=Ctrl+Y|\n");
}

TEST_F(Keys, ParseLineAppliesBothSlots) {
    // The result says whether the action was found, not whether its keys could be read: "ctrl+z"
    // returns true yet leaves the slot empty. A line without a bar sets the first slot and clears
    // the second.
    struct Case { const char* line; bool ok; int first; int second; } cases[] = {
        {"file.new=", true, 0, 0},
        {"file.new=Ctrl+Shift+N", true, C | S | ImGuiKey_N, 0},
        {"file.new=Ctrl+N|\r", true, C | ImGuiKey_N, 0},
        {"file.new=|F2", true, 0, ImGuiKey_F2},
        {"file.new=ctrl+z|", true, 0, 0},
    };
    for (const Case& c : cases) {
        keys::resetAll();
        EXPECT_EQ(keys::parseLine(c.line), c.ok) << c.line;
        EXPECT_EQ(keys::current()[0].first, c.first) << c.line;
        EXPECT_EQ(keys::current()[0].second, c.second) << c.line;
    }
    keys::resetAll();
    // Only the first bar separates the slots. The rest, "Ctrl+Shift+Z|X", is no readable chord, so
    // the second slot ends up empty.
    EXPECT_TRUE(keys::parseLine("edit.redo=Ctrl+Y|Ctrl+Shift+Z|X"));
    EXPECT_EQ(keys::current()[6].first, C | ImGuiKey_Y);
    EXPECT_EQ(keys::current()[6].second, 0);

    keys::resetAll();
    for (const char* bad : {"", "file.new", "file.new = Ctrl+N|", "view.zoom=Z|", "File.new=Ctrl+N|"})
        EXPECT_FALSE(keys::parseLine(bad)) << bad;
    // The explicit length of 14 keeps the zero byte inside the string. An id compared only up to
    // that byte would wrongly match file.new.
    EXPECT_FALSE(keys::parseLine(std::string("file.new\0x=F2|", 14)));
    for (int i = 0; i < 59; ++i) EXPECT_TRUE(keys::isDefault(i));
}

TEST_F(Keys, FileAndSettingsTextRestoreTheChords) {
    keys::current()[0] = {C | S | ImGuiKey_N, 0};
    keys::current()[6] = {C | ImGuiKey_Y, 0};
    keys::current()[24] = {A | ImGuiKey_G, W | ImGuiKey_Backslash};
    // Clearing both slots is a change as well and has to be written out, or the default key would
    // return on loading.
    keys::current()[58] = {0, 0};
    // This is a copy, so the resets below do not touch it.
    auto saved = keys::current();
    std::string file = "; Pixaroon keyboard shortcuts: action=key|second key\n" + keys::serialize(false);
    std::string settings = keys::serialize(true);

    keys::resetAll();
    EXPECT_EQ(keys::applyText(file), 59);
    EXPECT_EQ(keys::current(), saved);

    // Windows line ends read the same.
    keys::resetAll();
    std::string crlf;
    for (char ch : file) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(keys::applyText(crlf), 59);
    EXPECT_EQ(keys::current(), saved);

    // The settings rule: on top of the defaults, each line alone.
    keys::resetAll();
    size_t pos = 0, nl;
    // Each line must end in a line break to be applied; a last line without one would be left out.
    while ((nl = settings.find('\n', pos)) != std::string::npos) {
        keys::parseLine(settings.substr(pos, nl - pos));
        pos = nl + 1;
    }
    EXPECT_EQ(keys::current(), saved);

    // The later of two lines for one action wins; unknown ids are not counted.
    keys::resetAll();
    // The count is of applied lines, not of distinct actions, so the two file.new lines give 2.
    // The last line counts although no line break follows it.
    EXPECT_EQ(keys::applyText("file.new=F2|\n;comment=x\n\nview.zoom=Z|\nfile.new=F3|"), 2);
    EXPECT_EQ(keys::current()[0].first, ImGuiKey_F3);
}

}  // namespace
