// Questions about the document in a real window, with events coming in before the answer: a file
// dropped and a NEXXT session read on a worker wait until the question is answered, and the answer
// acts on the document it asked about, judged by the files' bytes on disk. An answer to a question
// whose document changed anyway does nothing and says why.
#include <future>

#include "gui_fixture.h"
#include "app/dialogs.h"
#include "nes/fileio.h"
#include "nes/nexxt.h"
#include "nes/project.h"

namespace {

namespace fs = std::filesystem;

// The bytes of a 4 KB CHR file: all zero but for the rows given (byte offset, value).
std::vector<unsigned char> chrBytes(std::initializer_list<std::pair<int, unsigned char>> rows = {}) {
    std::vector<unsigned char> bytes(4096, 0);
    for (const auto& [at, value] : rows) bytes[(size_t)at] = value;
    return bytes;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    nes::readFile(path, bytes);
    return bytes;
}

std::vector<std::string> spriteNames(const std::string& project) {
    nes::Document d;
    std::string message;
    std::vector<std::string> names;
    if (!nes::loadProject(d, project, message)) return {"(unreadable: " + message + ")"};
    for (const nes::Sprite& s : d.state.sprites) names.push_back(s.name);
    return names;
}

// A worker's start held until the test lets it go; let go at the latest when the test ends, so no
// worker waits for ever.
struct WorkerGate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool set = false;
    void open() {
        if (!set) promise.set_value();
        set = true;
    }
    ~WorkerGate() { open(); }
};

enum class Question { OutsideChr, OutsideProject, UnsavedQuit, UnsavedNew, SideOffer };
enum class Event { Drop, Session };

const char* const kOutside = "File changed outside Pixaroon##pixaroo";
const char* const kUnsaved = "Unsaved changes##pixaroo";
const char* const kOffer = "Side file differs##pixaroo";

struct QuestionFixture : GuiFixture {
    fs::path folder;
    std::string chr, project, other, session;
    std::unique_ptr<WorkerGate> gate;

    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        frames(2);
        gate = std::make_unique<WorkerGate>();
        // No save here names a new file: a dialog asked for is a fault, answered with a cancel.
        dialogs::setResponderForTests([this](dialogs::Request& r) {
            ADD_FAILURE() << "a dialog was asked for: " << r.title << " " << r.defaultName;
            return std::vector<std::string>{};
        });
        folder = fs::path(dir) / "work";
        fs::remove_all(folder);
        fs::create_directories(folder);
        chr = (folder / "a.chr").string();
        project = (folder / "p.pxp").string();
        other = (folder / "b.chr").string();
        session = (folder / "level.nss").string();
        ASSERT_TRUE(nes::writeFile(chr, chrBytes()));
        ASSERT_TRUE(nes::writeFile(other, std::vector<unsigned char>(4096, 0x55)));
        nes::DocState level;  // a session whose screen starts with tile 42 and holds no sprite
        level.nametable.tiles[0] = 42;
        const std::string text = nes::exportNss(level, nullptr);
        ASSERT_TRUE(nes::writeFile(session, std::vector<unsigned char>(text.begin(), text.end())));
        // Open a.chr and save p.pxp.
        editor->openPaths({chr});
        ASSERT_EQ(editor->doc.chrPath, chr);
        ASSERT_TRUE(editor->saveTarget(SaveProject, project));
        frames(2);
    }

    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }

    void paintTile0() {
        editor->doc.beginEdit(nes::EditTiles);
        editor->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        editor->doc.state.chr.recomposite(0);
        ++editor->doc.revision;
    }
    void addSprite(const char* name) {
        editor->doc.beginEdit(nes::EditSprite);
        editor->doc.state.sprites.push_back(nes::Sprite::make(name, 16, 16));
        ++editor->doc.revision;
    }
    // Another program draws tile 5 in a.chr.
    void otherProgramDrawsTile5() { ASSERT_TRUE(nes::writeFile(chr, chrBytes({{5 * 16, 0x7E}}))); }
    // Another program saves p.pxp with a sprite of its own.
    void otherProgramAddsSprite() {
        nes::Document theirs;
        std::string message;
        ASSERT_TRUE(nes::loadProject(theirs, project, message)) << message;
        theirs.state.sprites.push_back(nes::Sprite::make("Theirs", 8, 8));
        ASSERT_TRUE(nes::saveProject(theirs, project, message)) << message;
    }
    // The session is read on a worker held at its start.
    void startSessionRead() {
        editor->nexxt.jobStarts = [opened = gate->opened] { opened.wait(); };
        editor->openPaths({session});
        editor->nexxt.jobStarts = nullptr;
        ASSERT_TRUE(editor->nexxt.session.valid());
    }
    // level.nss dropped on the window, read on a worker held at its start.
    void dropSession() {
        editor->nexxt.jobStarts = [opened = gate->opened] { opened.wait(); };
        editor->queueDrop({session});
        frames(1);
        editor->nexxt.jobStarts = nullptr;
        ASSERT_TRUE(editor->nexxt.session.valid());
    }
    // The read ends: its result is ready for the frame to take.
    void sessionReadEnds() {
        gate->open();
        editor->nexxt.session.wait();
        frames(3);
    }
    void closeWindow() {
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        ASSERT_TRUE(shell::runPass(app, *editor));
        frames(2);
    }
    // Clicks a button of a popup's bottom row by its label, and runs the frames that act on it; a
    // program that quits draws no frame after the one that says so.
    void answer(const char* popup, const char* label) {
        ImGuiWindow* w = window(popup);
        ASSERT_TRUE(w && shown(popup)) << popup;
        const ImGuiID id = ImHashStr(label, 0, w->ID);
        const float y = w->Pos.y + w->Size.y - w->WindowPadding.y - ImGui::GetFrameHeight() * 0.5f;
        ASSERT_TRUE(hoverAlong(id, ImVec2(w->Pos.x + 2, y), ImVec2(w->Pos.x + w->Size.x - 2, y), 3.0f)) << label;
        mouseButton(true);
        mouseButton(false);
        for (int i = 0; i < 3 && !editor->quitRequested; ++i) frames(1);
    }
};

using QuestionEvents = QuestionFixture;

// The document as the question showed it: the same project, state and files.
struct Snapshot {
    uint64_t identity, state;
    std::string chrPath, projectPath;
    static Snapshot of(const nes::Document& d) { return {d.identity, d.stateId, d.chrPath, d.projectPath}; }
    bool operator==(const Snapshot& o) const {
        return identity == o.identity && state == o.state && chrPath == o.chrPath && projectPath == o.projectPath;
    }
};

// Each question with each event before its answer: nothing replaces or changes the document while
// the question is open, the answer acts on the document it showed, and the event goes on after it.
TEST_F(QuestionEvents, DropsAndSessionsWaitForEveryQuestion) {
    const Question questions[] = {Question::OutsideChr, Question::OutsideProject, Question::UnsavedQuit,
                                  Question::UnsavedNew, Question::SideOffer};
    const char* const questionNames[] = {"changed outside (a.chr)", "changed outside (p.pxp)", "unsaved at Quit",
                                         "unsaved at New", "side file differs at the reopen"};
    for (Question q : questions)
        for (Event e : {Event::Drop, Event::Session}) {
            SCOPED_TRACE(std::string(questionNames[(int)q]) + (e == Event::Drop ? ", a drop" : ", a session"));
            // A fresh window for each case, and the files as the fixture made them.
            TearDown();
            SetUp();
            if (HasFatalFailure()) return;
            // The session starts before the question: under it, opening one waits too. At the
            // reopen nothing opens while a session is read, so a worker started by the editor's
            // own code stands for one whose read began just before.
            if (e == Event::Session && q != Question::SideOffer) ASSERT_NO_FATAL_FAILURE(startSessionRead());
            const char* popup = kOutside;
            const char* act = "Write over it";
            switch (q) {
                case Question::OutsideChr:
                    paintTile0();
                    ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
                    editor->actionSaveAll();
                    break;
                case Question::OutsideProject:
                    addSprite("Mine");
                    ASSERT_NO_FATAL_FAILURE(otherProgramAddsSprite());
                    editor->actionSaveAll();
                    break;
                case Question::UnsavedQuit:
                    addSprite("Mine");
                    ASSERT_NO_FATAL_FAILURE(closeWindow());
                    popup = kUnsaved;
                    act = "Save All";
                    break;
                case Question::UnsavedNew:
                    addSprite("Mine");
                    editor->actionNew();
                    popup = kUnsaved;
                    act = "Save All";
                    break;
                case Question::SideOffer:
                    ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
                    editor->openPaths({project});
                    if (e == Event::Session) {
                        editor->nexxt.jobStarts = [opened = gate->opened] { opened.wait(); };
                        editor->importSessionFile(session, {});
                        editor->nexxt.jobStarts = nullptr;
                    }
                    popup = kOffer;
                    act = "Take the file's content";
                    break;
            }
            frames(3);
            ASSERT_TRUE(shown(popup)) << editor->statusText;
            ASSERT_TRUE(editor->questionOpen());
            const Snapshot asked = Snapshot::of(editor->doc);
            // The event.
            if (e == Event::Drop) {
                editor->queueDrop({other});
                frames(3);
            } else {
                sessionReadEnds();
            }
            EXPECT_TRUE(shown(popup));
            EXPECT_TRUE(Snapshot::of(editor->doc) == asked) << "the document changed under the question";
            EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
            // The answer acts on the document it showed.
            ASSERT_NO_FATAL_FAILURE(answer(popup, act));
            if (!editor->quitRequested) frames(3);
            if (q == Question::SideOffer && e == Event::Session) {
                // The take leaves p.pxp holding the CHR of before (the project is unsaved): the
                // session, landing over it, asks first, and the user drops it.
                ASSERT_TRUE(shown(kUnsaved)) << editor->statusText;
                EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"Project  p.pxp"});
                ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, "Discard"));
                frames(3);
            }
            switch (q) {
                case Question::OutsideChr:
                    EXPECT_EQ(fileBytes(chr), chrBytes({{0, 0x80}, {8, 0x80}}));
                    break;
                case Question::OutsideProject:
                case Question::UnsavedQuit:
                case Question::UnsavedNew:
                    EXPECT_EQ(spriteNames(project), std::vector<std::string>{"Mine"});
                    EXPECT_EQ(fileBytes(chr), chrBytes());
                    break;
                case Question::SideOffer:
                    // a.chr's content came in; nothing was written.
                    EXPECT_EQ(fileBytes(chr), chrBytes({{5 * 16, 0x7E}}));
                    EXPECT_EQ(editor->doc.sideDiffersOnOpen[nes::FileChr], 0);
                    break;
            }
            EXPECT_EQ(fileBytes(other), std::vector<unsigned char>(4096, 0x55));
            // Then the event goes on, in the program the answer left: nothing opens in one that is
            // quitting, and a session asked for in the project New replaced is dropped.
            EXPECT_EQ(editor->quitRequested, q == Question::UnsavedQuit);
            if (q == Question::UnsavedQuit) {
                EXPECT_EQ(editor->doc.projectPath, project);
                EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
            } else if (e == Event::Drop) {
                EXPECT_EQ(editor->doc.chrPath, other);
                EXPECT_EQ(editor->doc.state.chr.composite[0].pixels[1], 3) << "b.chr's tiles are on show";
            } else if (q == Question::UnsavedNew) {
                EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
                EXPECT_NE(editor->statusText.find("Dropped the session level.nss"), std::string::npos) << editor->statusText;
            } else {
                EXPECT_EQ(editor->doc.state.nametable.tiles[0], 42) << "the session landed after the answer";
            }
            EXPECT_FALSE(editor->questionOpen());
        }
}

// A file dropped while "File changed outside" is open: "Write over it" writes the edit the save was
// for into the file it asked about, and the dropped file opens after.
TEST_F(QuestionEvents, ADropUnderTheOutsideChangeQuestionOpensAfterTheAnswer) {
    // Open a.chr and save p.pxp (the fixture); paint tile 0; another program draws tile 5.
    paintTile0();
    ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
    editor->actionSaveAll();  // Save All: the question opens
    frames(2);
    ASSERT_TRUE(shown(kOutside));
    editor->queueDrop({other});  // drop b.chr (all $55)
    frames(2);
    ASSERT_NO_FATAL_FAILURE(answer(kOutside, "Write over it"));
    // a.chr holds the tile-0 edit (the outside tile 5 was written over, as the answer said), and
    // the project names a.chr.
    EXPECT_EQ(fileBytes(chr), chrBytes({{0, 0x80}, {8, 0x80}}));
    nes::Document saved;
    std::string message;
    ASSERT_TRUE(nes::loadProject(saved, project, message)) << message;
    EXPECT_EQ(saved.chrPath, chr);
    EXPECT_EQ(saved.state.chr.composite[0].pixels[0], 3);
    // b.chr opened after the answer, into the project: its CHR is now unsaved work of b.chr.
    EXPECT_EQ(editor->doc.chrPath, other);
    EXPECT_EQ(editor->statusText, "Opened b.chr");
    EXPECT_EQ(fileBytes(other), std::vector<unsigned char>(4096, 0x55));
}

// A NEXXT session read on a worker lands only after the question about a.chr or p.pxp is answered:
// "Write over it" writes the user's work, never the session's.
TEST_F(QuestionEvents, ASessionUnderTheOutsideChangeQuestionLandsAfterTheAnswer) {
    for (bool aboutProject : {false, true}) {
        SCOPED_TRACE(aboutProject ? "p.pxp" : "a.chr");
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(startSessionRead());
        if (aboutProject) {
            addSprite("Mine");
            ASSERT_NO_FATAL_FAILURE(otherProgramAddsSprite());
        } else {
            paintTile0();
            ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
        }
        editor->actionSaveAll();
        frames(2);
        ASSERT_TRUE(shown(kOutside));
        sessionReadEnds();
        EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
        ASSERT_NO_FATAL_FAILURE(answer(kOutside, "Write over it"));
        if (aboutProject) {
            EXPECT_EQ(spriteNames(project), std::vector<std::string>{"Mine"});
        } else {
            EXPECT_EQ(fileBytes(chr), chrBytes({{0, 0x80}, {8, 0x80}}));
            EXPECT_EQ(spriteNames(project), std::vector<std::string>{});
        }
        // The session landed after the saves; neither file is bound to it.
        EXPECT_EQ(editor->doc.state.nametable.tiles[0], 42);
        EXPECT_NE(editor->doc.chrPath, chr);
        EXPECT_NE(editor->doc.projectPath, project);
    }
}

// Quit with a session landing under "Unsaved changes": "Save All" saves the project it asked about
// (no name is asked for an untitled session) and the program quits with the sprite in p.pxp.
TEST_F(QuestionEvents, QuitUnderASessionLandingSavesTheProjectItAskedAbout) {
    std::vector<std::string> asked;
    dialogs::setResponderForTests([&](dialogs::Request& r) {
        asked.push_back(r.title);
        return std::vector<std::string>{(folder / "untitled.pxp").string()};
    });
    addSprite("Mine");  // add a sprite to p.pxp
    ASSERT_NO_FATAL_FAILURE(startSessionRead());  // drop a .nss, read on a worker
    ASSERT_NO_FATAL_FAILURE(closeWindow());  // close the window: the question asks about p.pxp
    ASSERT_TRUE(shown(kUnsaved));
    EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"Project  p.pxp"});
    sessionReadEnds();  // the session lands
    ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, "Save All"));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(fs::exists(folder / "untitled.pxp"));
    EXPECT_TRUE(editor->quitRequested);
    EXPECT_EQ(spriteNames(project), std::vector<std::string>{"Mine"});
    EXPECT_EQ(editor->doc.projectPath, project);
    EXPECT_FALSE(editor->hasUnsavedChanges());
}

// The answer checks the document it asked about, whatever changed it: an edit no gate held back
// (made here by the test itself) makes "Write over it", "Save All", "Discard" and "Take the file's
// content" do nothing but say why.
TEST_F(QuestionEvents, AnAnswerAboutADocumentThatChangedDoesNothing) {
    enum class Answer { WriteOver, TakeFile, SaveAllAtQuit, DiscardAtQuit, TakeAtReopen };
    const struct {
        Answer answer;
        const char* popup;
        const char* button;
        const char* status;
    } cases[] = {
        {Answer::WriteOver, kOutside, "Write over it",
         "a.chr not saved: the document changed while the question was open."},
        {Answer::TakeFile, kOutside, "Take the file's content",
         "a.chr's content not taken: the document changed while the question was open."},
        {Answer::SaveAllAtQuit, kUnsaved, "Save All",
         "Quit stopped: the document changed while the question was open. Nothing was saved or discarded."},
        {Answer::DiscardAtQuit, kUnsaved, "Discard",
         "Quit stopped: the document changed while the question was open. Nothing was saved or discarded."},
        {Answer::TakeAtReopen, kOffer, "Take the file's content",
         "Nothing taken from or kept for a.chr: the document changed while the question was open."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        const std::vector<unsigned char> projectBefore = fileBytes(project);
        if (c.popup == kOffer) {
            ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
            editor->openPaths({project});
        } else {
            paintTile0();
            if (c.popup == kOutside) {
                ASSERT_NO_FATAL_FAILURE(otherProgramDrawsTile5());
                editor->actionSaveAll();
            } else {
                ASSERT_NO_FATAL_FAILURE(closeWindow());
            }
        }
        frames(2);
        ASSERT_TRUE(shown(c.popup));
        const std::vector<unsigned char> chrBefore = fileBytes(chr);
        addSprite("Meanwhile");  // the document changes under the question
        frames(1);
        ASSERT_NO_FATAL_FAILURE(answer(c.popup, c.button));
        EXPECT_EQ(editor->statusText, c.status);
        EXPECT_EQ(fileBytes(chr), chrBefore);
        EXPECT_EQ(fileBytes(project), projectBefore);
        EXPECT_FALSE(editor->quitRequested);
        EXPECT_EQ(editor->doc.state.sprites.size(), 1u);
        if (c.popup != kOffer) {
            EXPECT_FALSE(shown(c.popup));
            EXPECT_EQ(editor->doc.state.chr.composite[0].pixels[0], 3) << "the edit stays";
            EXPECT_TRUE(editor->hasUnsavedChanges());
            EXPECT_EQ(editor->windowTitle(), "Pixaroon - p.pxp*");
            EXPECT_FALSE(editor->questionOpen());
        } else {
            // The offer of the document on show comes up anew, with nothing taken.
            EXPECT_TRUE(shown(c.popup));
            EXPECT_EQ(editor->doc.state.chr.composite[5].pixels[1], 0);
        }
    }
}

// A session dropped over unsaved work asks when its read lands, as a project open does, and each
// answer acts as it says: "Save All" keeps the sprite in p.pxp, "Discard" leaves it in undo alone,
// "Cancel" keeps p.pxp on show, and no later frame replaces it.
TEST_F(QuestionEvents, ASessionLandingOverUnsavedWorkAsksFirst) {
    for (const char* button : {"Save All", "Discard", "Cancel"}) {
        SCOPED_TRACE(button);
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        addSprite("Mine");  // add a sprite (unsaved)
        ASSERT_NO_FATAL_FAILURE(dropSession());
        sessionReadEnds();
        ASSERT_TRUE(shown(kUnsaved)) << editor->statusText;
        EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"Project  p.pxp"});
        EXPECT_EQ(editor->doc.projectPath, project);
        EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0) << "the session replaced the work before the answer";
        ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, button));
        frames(3);
        EXPECT_FALSE(editor->questionOpen());
        const std::string b = button;
        EXPECT_EQ(spriteNames(project), b == "Save All" ? std::vector<std::string>{"Mine"} : std::vector<std::string>{});
        if (b == "Cancel") {
            EXPECT_EQ(editor->doc.projectPath, project);
            EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
            EXPECT_EQ(editor->doc.state.sprites.size(), 1u);
            EXPECT_EQ(editor->windowTitle(), "Pixaroon - p.pxp*");
            EXPECT_EQ(editor->statusText, "level.nss was not opened: the work on show stays.");
        } else {
            EXPECT_EQ(editor->doc.state.nametable.tiles[0], 42) << "the session landed after the answer";
            EXPECT_TRUE(editor->doc.projectPath.empty());
            editor->undo();
            EXPECT_EQ(editor->doc.projectPath, project);
            EXPECT_EQ(editor->doc.state.sprites.size(), 1u);
        }
    }
}

// The session's read lands while Quit's "Unsaved changes" is open and waits; "Cancel" keeps the
// user working on p.pxp, and the held read then asks before it replaces p.pxp rather than
// replacing it in the next frames.
TEST_F(QuestionEvents, ASessionHeldUnderACancelledQuitAsksBeforeItLands) {
    addSprite("Mine");
    ASSERT_NO_FATAL_FAILURE(dropSession());
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    ASSERT_TRUE(shown(kUnsaved));
    sessionReadEnds();  // held under the question
    ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, "Cancel"));
    frames(3);
    EXPECT_FALSE(editor->quitRequested);
    EXPECT_EQ(editor->doc.projectPath, project);
    EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
    // The session's own question, about the same work.
    ASSERT_TRUE(shown(kUnsaved));
    EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"Project  p.pxp"});
    ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, "Cancel"));
    frames(5);
    EXPECT_EQ(editor->doc.projectPath, project);
    EXPECT_EQ(editor->doc.state.sprites.size(), 1u);
    EXPECT_EQ(editor->doc.state.nametable.tiles[0], 0);
    // Quit asks about p.pxp again, and "Save All" keeps the sprite there.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    ASSERT_TRUE(shown(kUnsaved));
    EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"Project  p.pxp"});
    ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, "Save All"));
    EXPECT_TRUE(editor->quitRequested);
    EXPECT_EQ(spriteNames(project), std::vector<std::string>{"Mine"});
}

// With no project: a.chr opened and a tile painted, b.chr dropped. The CHR edit is in no file, so
// the drop asks first; a part whose edits are in files, or another part's edits, do not ask.
TEST_F(QuestionEvents, AFileDroppedOverAnEditedPartAsksFirst) {
    enum class Edit { Tile, TileSaved, Colour };
    const struct {
        Edit edit;
        const char* button;  // nullptr: no question
    } cases[] = {{Edit::Tile, "Save All"}, {Edit::Tile, "Discard"}, {Edit::Tile, "Cancel"},
                 {Edit::TileSaved, nullptr}, {Edit::Colour, nullptr}};
    const std::vector<unsigned char> edited = chrBytes({{0, 0x80}, {8, 0x80}});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string((int)c.edit) + " " + (c.button ? c.button : "no question"));
        TearDown();
        SetUp();
        if (HasFatalFailure()) return;
        editor->actionNew();  // p.pxp is saved: no question
        editor->openPaths({chr});
        ASSERT_EQ(editor->doc.chrPath, chr);
        ASSERT_TRUE(editor->doc.projectPath.empty());
        if (c.edit == Edit::Colour) {
            editor->doc.beginEdit(nes::EditPalette);
            editor->doc.state.palettes.set(0, 1, 0x16);
        } else {
            paintTile0();
            if (c.edit == Edit::TileSaved) ASSERT_TRUE(editor->saveTarget(SaveChr, chr));
        }
        editor->queueDrop({other});
        frames(3);
        if (!c.button) {
            EXPECT_FALSE(shown(kUnsaved));
            EXPECT_EQ(editor->doc.chrPath, other);
            EXPECT_EQ(editor->statusText, "Opened b.chr");
            continue;
        }
        ASSERT_TRUE(shown(kUnsaved)) << editor->statusText;
        EXPECT_EQ(editor->unsavedShown, std::vector<std::string>{"CHR  a.chr"});
        EXPECT_EQ(editor->doc.chrPath, chr);
        EXPECT_EQ(editor->doc.state.chr.composite[0].pixels[0], 3);
        ASSERT_NO_FATAL_FAILURE(answer(kUnsaved, c.button));
        frames(3);
        const std::string b = c.button;
        EXPECT_EQ(fileBytes(chr), b == "Save All" ? edited : chrBytes());
        EXPECT_EQ(fileBytes(other), std::vector<unsigned char>(4096, 0x55));
        if (b == "Cancel") {
            EXPECT_EQ(editor->doc.chrPath, chr);
            EXPECT_EQ(editor->doc.state.chr.composite[0].pixels[0], 3);
            EXPECT_EQ(editor->saveMarks().substr(0, 4), "CHR*");
            // Quit asks about it.
            ASSERT_NO_FATAL_FAILURE(closeWindow());
            EXPECT_TRUE(shown(kUnsaved));
            EXPECT_FALSE(editor->quitRequested);
        } else {
            EXPECT_EQ(editor->doc.chrPath, other);
            EXPECT_EQ(editor->doc.state.chr.composite[0].pixels[1], 3) << "b.chr's tiles are on show";
        }
    }
}

}  // namespace
