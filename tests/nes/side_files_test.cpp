// The files a document is bound to: what each held when last read or written, changes made to them
// outside the editor, the project's side files on reopening, bindings that go with undo, and the
// forms the side files keep (a palette file's own entry-0 colours).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/names.h"
#include "nes/project.h"
#include "nes/screens.h"
#include "nes/screens_io.h"
#include "tests/nes/side_file_bytes.h"
#include "tests/temp_dir.h"

using namespace nes;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace {

using side_file_bytes::chrFile;
using side_file_bytes::fileBytes;

Bytes namFile(size_t size, uint8_t tile, uint8_t attr) {
    Bytes b(size, tile);
    for (size_t i = 960; i < size; ++i) b[i] = attr;
    return b;
}

Bytes palFile(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i % 4 == 0 ? 0x0F : 0x10 + i);
    return b;
}

// A project at dir/art.pxp with art.chr, art.pal and art.nam beside it, all saved.
struct SavedProject {
    TempDir dir;
    Document doc;
    std::string project, chr, pal, nam;

    SavedProject() : project(dir / "art.pxp"), chr(dir / "art.chr"), pal(dir / "art.pal"), nam(dir / "art.nam") {
        std::string msg;
        writeBytes(chr, chrFile(256));
        writeBytes(pal, palFile(32));
        writeBytes(nam, namFile(1024, 7, 0x55));
        EXPECT_TRUE(loadChr(doc, chr, msg)) << msg;
        EXPECT_TRUE(loadPal(doc, pal, msg)) << msg;
        EXPECT_TRUE(loadNam(doc, nam, msg)) << msg;
        EXPECT_TRUE(saveProject(doc, project, msg)) << msg;
    }
};

}  // namespace

// A side file another tool changed while the project was closed is named on reopening, and its part
// is unsaved (the file holds other content than is on show), but no save writes the project's copy
// over it without asking; taking its content is one undo step, and keeping the project's copy
// takes the change as seen.
TEST(SideFiles, ChangedOutsideWhileClosedIsNamedNotOverwritten) {
    SavedProject p;
    Bytes outside = chrFile(512);  // grown to 8,192 bytes, tile 5 drawn
    outside[5 * 16] = 0xAA;
    writeBytes(p.chr, outside);

    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, p.project, msg)) << msg;
    EXPECT_EQ(doc.chrPath, p.chr);
    EXPECT_EQ(doc.sideDiffersOnOpen[FileChr], 1);  // changed outside since the project saw it
    EXPECT_EQ(doc.sideDiffersOnOpen[FilePalette], 0);
    EXPECT_EQ(doc.sideDiffersOnOpen[FileNametable], 0);
    EXPECT_TRUE(doc.chrDirty);
    EXPECT_FALSE(doc.palDirty);
    EXPECT_FALSE(doc.projectDirty);
    EXPECT_TRUE(changedOutside(doc, FileChr));  // a save over it asks first
    EXPECT_FALSE(changedOutside(doc, FilePalette));

    // Taken: one undo step, which brings the project's copy back.
    const int tilesBefore = doc.state.chr.tileCount;
    ASSERT_TRUE(loadSideFile(doc, FileChr, doc.chrPath, msg)) << msg;
    EXPECT_EQ(doc.state.chr.tileCount, 512);
    EXPECT_FALSE(changedOutside(doc, FileChr));
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.state.chr.tileCount, tilesBefore);
    EXPECT_TRUE(changedOutside(doc, FileChr));

    // Kept: the project's copy is unsaved work, and the file's change has been seen.
    keepProjectCopy(doc, FileChr);
    EXPECT_TRUE(doc.chrDirty);
    EXPECT_FALSE(changedOutside(doc, FileChr));
    EXPECT_EQ(fileBytes(p.chr), outside);
}

// While the project stays open: a change outside shows, the same bytes written again do not.
TEST(SideFiles, ChangedOutsideWhileOpenShows) {
    SavedProject p;
    EXPECT_FALSE(changedOutside(p.doc, FileChr));
    EXPECT_FALSE(changedOutside(p.doc, FileProject));
    writeBytes(p.chr, chrFile(256));  // the same content, a new time
    EXPECT_FALSE(changedOutside(p.doc, FileChr));
    Bytes drawn = chrFile(256);
    drawn[5 * 16 + 3] ^= 0xFF;
    writeBytes(p.chr, drawn);
    EXPECT_TRUE(changedOutside(p.doc, FileChr));
    // Written by the editor: what it holds is the document's again.
    std::string msg;
    ASSERT_TRUE(saveChr(p.doc, p.chr, msg)) << msg;
    EXPECT_FALSE(changedOutside(p.doc, FileChr));
    // Gone: nothing to write over.
    fs::remove(p.chr);
    EXPECT_FALSE(changedOutside(p.doc, FileChr));
}

// A project reopened unchanged binds its side files clean and asks nothing; an older project,
// which kept no record of what its files held, is compared by content and does not nag either.
TEST(SideFiles, UnchangedFilesAreBoundCleanAlsoFromOlderProjects) {
    SavedProject p;
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older project" : "this program's project");
        if (older) {
            // The project as a program without stamps wrote it: the side paths, no record.
            Bytes bytes = fileBytes(p.project);
            DocState s;
            std::string m;
            SideFileLayout layout;
            SideFilePaths side;
            ASSERT_TRUE(decodeProject(bytes, s, m, nullptr, nullptr, &layout, &side)) << m;
            for (FileStamp& st : side.stamp) st = FileStamp();
            writeBytes(p.project, encodeProject(s, nullptr, &layout, &side));
        }
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadProject(doc, p.project, msg)) << msg;
        EXPECT_TRUE(msg.empty()) << msg;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.sideDiffersOnOpen[i], 0) << i;
        EXPECT_FALSE(doc.chrDirty || doc.palDirty || doc.namDirty || doc.projectDirty);
        EXPECT_FALSE(changedOutside(doc, FileChr));
        EXPECT_EQ(doc.palPath, p.pal);
        EXPECT_EQ(doc.namPath, p.nam);
    }
}

// A side path that now holds a file of another kind (one its own opener refuses) is not bound:
// it is named, and no save writes it.
TEST(SideFiles, FilesOfAnotherKindAreNamedNotBound) {
    SavedProject p;
    Bytes noise(1000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
    writeBytes(p.pal, namFile(1024, 1, 2));
    writeBytes(p.nam, Bytes(16, 0x3F));
    writeBytes(p.chr, noise);
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, p.project, msg)) << msg;
    EXPECT_TRUE(doc.chrPath.empty());
    EXPECT_TRUE(doc.palPath.empty());
    EXPECT_TRUE(doc.namPath.empty());
    for (const char* named : {"The CHR file this project was saved with, art.chr, is not a CHR file the editor opens",
                              "The palette file this project was saved with, art.pal, is not a palette file",
                              "The nametable file this project was saved with, art.nam, is not a nametable file"})
        EXPECT_NE(msg.find(named), std::string::npos) << msg;
    EXPECT_EQ(fileBytes(p.chr), noise);
}

// A project from elsewhere that names a file outside its folder as "not yet saved": the file is
// offered, and though its part is unsaved (the file holds other content), a save over it asks, as
// nothing records what it held: one save writes no side file without the user's word.
TEST(SideFiles, BehindFileOutsideTheFolderIsNotWrittenByAnUneditedProject) {
    TempDir dir;
    fs::create_directories(dir.path / "Documents");
    fs::create_directories(dir.path / "a" / "b");
    const std::string firmware = dir / "Documents/firmware.bin";
    const Bytes original = chrFile(256);
    writeBytes(firmware, original);
    SideFilePaths side;
    side.path[FileChr] = "../../Documents/firmware.bin";
    side.behind[FileChr] = true;
    DocState s;
    s.chr.decode(chrFile(512).data(), 512 * 16);
    const std::string project = (dir.path / "a" / "b" / "cool.pxp").string();
    writeBytes(project, encodeProject(s, nullptr, nullptr, &side));

    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, project, msg)) << msg;
    EXPECT_EQ(fs::path(doc.chrPath), (dir.path / "Documents" / "firmware.bin").lexically_normal());
    EXPECT_TRUE(doc.chrDirty);
    EXPECT_EQ(doc.sideDiffersOnOpen[FileChr], 3);
    EXPECT_TRUE(changedOutside(doc, FileChr));
    EXPECT_TRUE(outsideProjectFolder(doc, doc.chrPath));
    EXPECT_FALSE(outsideProjectFolder(doc, (dir.path / "a" / "b" / "x.chr").string()));
}

// Undo of opening a second file brings back the first file's binding with its content; redo the
// second's. Each kind alike.
TEST(SideFiles, UndoOfASecondOpenTakesTheBindingBack) {
    TempDir dir;
    const struct Kind {
        DocFile file;
        const char* a;
        const char* b;
        Bytes aBytes, bBytes;
    } kinds[] = {
        {FileChr, "a.chr", "b.chr", chrFile(256), chrFile(512)},
        {FilePalette, "a.pal", "b.pal", palFile(16), palFile(32)},
        {FileNametable, "a.nam", "b.nam", namFile(1024, 3, 0x55), namFile(960, 9, 0)},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.a);
        writeBytes(dir / k.a, k.aBytes);
        writeBytes(dir / k.b, k.bBytes);
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadSideFile(doc, k.file, dir / k.a, msg)) << msg;
        ASSERT_TRUE(saveProject(doc, dir / "p.pxp", msg)) << msg;
        const SideFileLayout aForm = doc.sideFiles;
        ASSERT_TRUE(loadSideFile(doc, k.file, dir / k.b, msg)) << msg;
        EXPECT_EQ(doc.path(k.file), dir / k.b);
        ASSERT_TRUE(doc.undo());
        EXPECT_EQ(doc.path(k.file), dir / k.a);
        EXPECT_TRUE(doc.sideFiles == aForm);
        EXPECT_FALSE(doc.projectDirty);
        EXPECT_FALSE(k.file == FileChr ? doc.chrDirty : k.file == FilePalette ? doc.palDirty : doc.namDirty);
        EXPECT_EQ(sideFileContent(doc, k.file), k.aBytes);
        ASSERT_TRUE(doc.redo());
        EXPECT_EQ(doc.path(k.file), dir / k.b);
        EXPECT_EQ(sideFileContent(doc, k.file), k.bBytes);
    }
}

// Save As of a side file binds another file or form than the project names: the project is
// unsaved until it is saved, also after an edit and its undo, and then names the new binding.
TEST(SideFiles, SaveAsInsideAProjectLeavesTheProjectUnsaved) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    ASSERT_FALSE(doc.projectDirty);
    ASSERT_TRUE(saveChr(doc, p.dir / "art2.chr", msg)) << msg;
    EXPECT_TRUE(doc.projectDirty);
    doc.beginEdit(EditTiles);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.projectDirty);
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    EXPECT_FALSE(doc.projectDirty);

    // A 16-byte palette saved as 32 bytes over itself: the project keeps the new form.
    writeBytes(p.pal, palFile(16));
    ASSERT_TRUE(loadPal(doc, p.pal, msg)) << msg;
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    ASSERT_TRUE(savePal(doc, p.pal, msg, 32)) << msg;
    EXPECT_TRUE(doc.projectDirty);
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    Document again;
    ASSERT_TRUE(loadProject(again, p.project, msg)) << msg;
    EXPECT_EQ(again.chrPath, p.dir / "art2.chr");
    EXPECT_EQ(again.sideFiles.palBytes, 32);
    ASSERT_TRUE(savePal(again, again.palPath, msg)) << msg;
    EXPECT_EQ(fileBytes(p.pal).size(), 32u);
}

// Files are told apart by device and inode: a project saved over its own file through a linked
// folder, then undone to the document before, is unsaved: the file holds the other document.
TEST(SideFiles, AFileWrittenThroughALinkedFolderIsTheSameFile) {
    TempDir dir;
    fs::create_directories(dir.path / "real");
    fs::create_directory_symlink(dir.path / "real", dir.path / "link");
    Document doc;
    std::string msg;
    ASSERT_TRUE(saveProject(doc, dir / "real/p.pxp", msg)) << msg;
    ASSERT_FALSE(doc.projectDirty);
    doc.beginReplace();  // another document, as a session import makes
    doc.state.mapWidth = 2;
    ASSERT_TRUE(saveProject(doc, dir / "link/p.pxp", msg)) << msg;
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.projectPath, dir / "real/p.pxp");
    EXPECT_TRUE(doc.projectDirty);
}

// Settings the project holds (the display mask, reference pictures) are part of each state: an
// edit and its undo bring back the state with them, not the saved one's number without them.
TEST(SideFiles, ProjectSettingsAreStatesOfTheirOwn) {
    TempDir dir;
    Document doc;
    std::string msg;
    ASSERT_TRUE(saveProject(doc, dir / "p.pxp", msg)) << msg;
    doc.beginEdit(EditProject);
    doc.state.ppuMask = 0x01;
    doc.state.refImages[0].opacity = 0.25f;
    EXPECT_TRUE(doc.projectDirty);
    EXPECT_FALSE(doc.chrDirty || doc.palDirty || doc.namDirty);
    doc.beginEdit(EditTiles);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.projectDirty);
    EXPECT_EQ(doc.state.ppuMask, 0x01);
    ASSERT_TRUE(doc.undo());
    EXPECT_FALSE(doc.projectDirty);  // the saved state, with the saved settings
    EXPECT_EQ(doc.state.ppuMask, 0);
    EXPECT_EQ(doc.state.refImages[0].opacity, 0.5f);
}

// A 32-byte palette file keeps its bytes 16, 20, 24 and 28 (and 4, 8, 12) through a save without
// an edit, also after the project is reopened; editing the universal colour writes it everywhere.
// Opening says which backdrop a game that loads the file shows.
TEST(SideFiles, PaletteFileKeepsItsOwnEntryZeroColours) {
    TempDir dir;
    Bytes file = palFile(32);
    file[16] = 0x21, file[20] = 0x22, file[24] = 0x23, file[28] = 0x24, file[4] = 0x30;
    writeBytes(dir / "bg.pal", file);
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadPal(doc, dir / "bg.pal", msg));
    EXPECT_NE(msg.find("shows $21 as the backdrop"), std::string::npos) << msg;
    ASSERT_TRUE(savePal(doc, dir / "bg.pal", msg)) << msg;
    EXPECT_EQ(fileBytes(dir / "bg.pal"), file);
    ASSERT_TRUE(saveProject(doc, dir / "bg.pxp", msg)) << msg;
    Document again;
    ASSERT_TRUE(loadProject(again, dir / "bg.pxp", msg)) << msg;
    EXPECT_EQ(again.sideDiffersOnOpen[FilePalette], 0);
    ASSERT_TRUE(savePal(again, again.palPath, msg)) << msg;
    EXPECT_EQ(fileBytes(dir / "bg.pal"), file);

    again.beginEdit(EditPalette);
    again.state.palettes.set(0, 0, 0x2C);
    ASSERT_TRUE(savePal(again, again.palPath, msg)) << msg;
    const Bytes edited = fileBytes(dir / "bg.pal");
    for (int i = 0; i < 32; i += 4) EXPECT_EQ(edited[size_t(i)], 0x2C) << i;
    // A file whose entries agree says nothing.
    writeBytes(dir / "plain.pal", palFile(32));
    msg.clear();
    ASSERT_TRUE(loadPal(doc, dir / "plain.pal", msg));
    EXPECT_TRUE(msg.empty()) << msg;
}

// A 16-byte palette file whose colour-0 bytes differ, saved as 32 bytes: the sprite palettes'
// colour 0, which the file didn't hold, is the universal colour on show (byte 16 is the backdrop a
// game that loads the 32 bytes in order shows), also from a project an earlier version saved with
// $00 there; the file's own bytes 4, 8 and 12 stay.
TEST(SideFiles, SixteenBytePaletteSavedAsThirtyTwoShowsTheUniversalColour) {
    TempDir dir;
    const Bytes file = {0x0F, 0x00, 0x10, 0x1B, 0x00, 0x28, 0x10, 0x19, 0x30, 0x28, 0x10, 0x38, 0x16, 0x28, 0x10, 0x16};
    writeBytes(dir / "bg.pal", file);
    auto expectFull = [&](const Bytes& bytes) {
        ASSERT_EQ(bytes.size(), 32u);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin()));
        for (size_t at : {16, 20, 24, 28}) EXPECT_EQ(bytes[at], 0x0F) << at;
    };
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadPal(doc, dir / "bg.pal", msg)) << msg;
    EXPECT_EQ(doc.state.palettes.get(0, 0), 0x0F);
    ASSERT_TRUE(savePal(doc, dir / "full.pal", msg, 32)) << msg;
    expectFull(fileBytes(dir / "full.pal"));
    ASSERT_TRUE(savePal(doc, dir / "full.pal", msg)) << msg;  // and again, now a 32-byte file
    expectFull(fileBytes(dir / "full.pal"));

    // The project as the earlier version saved it: the file's colour-0 bytes with $00 for palettes 4-7.
    Document old;
    ASSERT_TRUE(loadPal(old, dir / "bg.pal", msg)) << msg;
    SideFileLayout layout = old.sideFiles;
    for (int p = 4; p < 8; ++p) layout.palMirrors[p - 1] = 0;
    SideFilePaths side;
    side.path[FilePalette] = "bg.pal";
    writeBytes(dir / "bg.pxp", encodeProject(old.state, nullptr, &layout, &side));
    Document again;
    ASSERT_TRUE(loadProject(again, dir / "bg.pxp", msg)) << msg;
    EXPECT_EQ(again.sideDiffersOnOpen[FilePalette], 0);
    ASSERT_TRUE(savePal(again, dir / "again.pal", msg, 32)) << msg;
    expectFull(fileBytes(dir / "again.pal"));
}

// A project from an earlier version, which kept no record of what its side files held, with a
// 32-byte palette file whose byte 16 differs from byte 0 (the earlier version's copy had made it
// the universal colour): the file is protected, and what differs is told, not "changed outside",
// also after the project is saved and opened again.
TEST(SideFiles, PaletteFileTheProjectKeptNoRecordOfSaysWhatDiffers) {
    TempDir dir;
    Bytes file = palFile(32);
    file[16] = 0x21;
    writeBytes(dir / "art.pal", file);
    DocState s;
    s.palettes.decode(file.data(), file.size());  // the earlier version's copy: byte 16 is $0F there
    SideFilePaths side;
    side.path[FilePalette] = "art.pal";
    writeBytes(dir / "art.pxp", encodeProject(s, nullptr, nullptr, &side));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadProject(doc, dir / "art.pxp", msg)) << msg;
        EXPECT_EQ(doc.sideDiffersOnOpen[FilePalette], 3);  // no record of what the file held
        EXPECT_EQ(checkWrite(doc, FilePalette, doc.palPath).risk, WriteRisk::AsFound);
        EXPECT_EQ(sideFileDifference(doc, FilePalette, doc.palPath),
                  "byte 16, a palette's colour 0, which the editor shows as the universal colour");
        ASSERT_TRUE(saveProject(doc, dir / "art.pxp", msg)) << msg;
    }
    EXPECT_EQ(fileBytes(dir / "art.pal"), file);
}

// What stands at a side path that is no plain file is named as what it is, and a very long path is
// cut in the message.
TEST(SideFiles, NoPlainFileIsNamedAsWhatItIs) {
    TempDir dir;
    writeBytes(dir / "real.chr", chrFile(256));
    fs::create_symlink(dir.path / "real.chr", dir.path / "link.chr");
    ASSERT_EQ(::mkfifo((dir / "pipe.pal").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder.nam");
    SideFilePaths side;
    side.path[FileChr] = "link.chr";
    side.path[FilePalette] = "pipe.pal";
    side.path[FileNametable] = "folder.nam";
    writeBytes(dir / "p.pxp", encodeProject(DocState(), nullptr, nullptr, &side));
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, dir / "p.pxp", msg)) << msg;
    // A link to a plain file is bound, and asked about before a save through it (the project knew
    // no link there); a link to nothing is named.
    // Paths in the message are shortened as the product shortens them (a long TMPDIR).
    EXPECT_NE(msg.find("link.chr, is a link to " + shortText(dir / "real.chr") + ", which it was not when the project was saved"),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("pipe.pal, is a named pipe"), std::string::npos) << msg;
    EXPECT_NE(msg.find("folder.nam, is a folder"), std::string::npos) << msg;
    EXPECT_EQ(doc.chrPath, dir / "link.chr");
    EXPECT_TRUE(changedOutside(doc, FileChr));
    EXPECT_TRUE(doc.palPath.empty() && doc.namPath.empty());
    fs::remove(dir.path / "link.chr");
    fs::create_symlink(dir.path / "gone.chr", dir.path / "link.chr");
    msg.clear();
    ASSERT_TRUE(loadProject(doc, dir / "p.pxp", msg)) << msg;
    EXPECT_NE(msg.find("link.chr, is a link to " + shortText(dir / "gone.chr") + ", which is not there"), std::string::npos)
        << msg;
    EXPECT_TRUE(doc.chrPath.empty());

    SideFilePaths longOne;
    longOne.path[FileChr] = std::string(50000, 'x') + ".chr";
    writeBytes(dir / "p.pxp", encodeProject(DocState(), nullptr, nullptr, &longOne));
    msg.clear();
    ASSERT_TRUE(loadProject(doc, dir / "p.pxp", msg)) << msg;
    EXPECT_LT(msg.size(), 400u);
    EXPECT_NE(msg.find("The CHR file this project was saved with, xxx"), std::string::npos) << msg;
}

// A side file's link that leads elsewhere since the editor last went through it: after "Take the
// file's content" the gate still asks before writing through it, but each project save records
// where the link led then, so the next open names that, not where it led before the change. A
// project from before that record names the link the binding knew, as it did.
TEST(SideFiles, TheReopenNoteNamesWhereTheLinkLedAtTheLastSave) {
    TempDir dir;
    fs::create_directories(dir.path / "proj");
    fs::create_directories(dir.path / "shared");
    const std::string project = dir / "proj/art.pxp", chr = dir / "proj/art.chr";
    writeBytes(dir / "shared/tiles.chr", chrFile(256));
    Bytes other = chrFile(256);
    other[3 * 16] ^= 0xFF;
    writeBytes(dir / "shared/tiles2.chr", other);
    fs::create_symlink(dir.path / "shared/tiles.chr", chr);
    std::string msg;
    {
        Document doc;
        ASSERT_TRUE(loadChr(doc, chr, msg)) << msg;
        ASSERT_TRUE(saveProject(doc, project, msg)) << msg;
    }
    fs::remove(chr);
    fs::create_symlink(dir.path / "shared/tiles2.chr", chr);
    const std::string ledTo = " (it led to " + shortText(dir / "shared/tiles.chr") + " when the project was saved)";
    const std::string sameLink = "is a link to " + shortText(dir / "shared/tiles2.chr") +
                                 ", as when the project was saved, but it led to " + shortText(dir / "shared/tiles.chr") +
                                 " when it was last opened or saved here: Save All asks before writing it.";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Document doc;
        msg.clear();
        ASSERT_TRUE(loadProject(doc, project, msg)) << msg;
        if (round == 0) {
            EXPECT_NE(msg.find(ledTo), std::string::npos) << msg;
        } else {
            EXPECT_EQ(msg.find(ledTo), std::string::npos) << msg;
            EXPECT_NE(msg.find(sameLink), std::string::npos) << msg;
        }
        // Taking the content takes no link: the next write through it is still asked about.
        if (doc.sideDiffersOnOpen[FileChr]) ASSERT_TRUE(loadSideFile(doc, FileChr, doc.chrPath, msg)) << msg;
        EXPECT_FALSE(doc.chrDirty);
        EXPECT_EQ(checkWrite(doc, FileChr, chr).risk, WriteRisk::LinkChanged);
        ASSERT_TRUE(saveProject(doc, project, msg)) << msg;
    }
    EXPECT_EQ(fileBytes(dir / "shared/tiles2.chr"), other);

    // The same project as a program from before the record wrote it: the SFIL chunk ends after the
    // palette set.
    Bytes bytes = fileBytes(project);
    SideFilePaths side;
    DocState state;
    ASSERT_TRUE(decodeProject(bytes, state, msg, nullptr, nullptr, nullptr, &side)) << msg;
    ASSERT_TRUE(side.linksAtSaveKnown);
    size_t cut = 0;
    for (const std::string& link : side.linkAtSave) cut += 2 + link.size();
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t n = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | size_t(bytes[at + 7]) << 24;
        if (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) == "SFIL") {
            bytes.erase(bytes.begin() + long(at + 8 + n - cut), bytes.begin() + long(at + 8 + n));
            const size_t left = n - cut;
            for (int b = 0; b < 4; ++b) bytes[at + 4 + size_t(b)] = uint8_t(left >> (8 * b));
            break;
        }
        at += 8 + n;
    }
    writeBytes(project, bytes);
    Document doc;
    msg.clear();
    ASSERT_TRUE(loadProject(doc, project, msg)) << msg;
    EXPECT_NE(msg.find(ledTo), std::string::npos) << msg;
    EXPECT_EQ(checkWrite(doc, FileChr, chr).risk, WriteRisk::LinkChanged);
}

// Changes to what only the project holds (game options) leave the side files as they were.
TEST(SideFiles, ProjectEditsMarkNoSideFile) {
    Document doc;
    doc.chrDirty = doc.palDirty = doc.namDirty = doc.projectDirty = 0;
    doc.beginEdit(EditProject);
    doc.state.templateOptions["platformer"]["lives"] = 5;
    EXPECT_TRUE(doc.projectDirty);
    EXPECT_FALSE(doc.chrDirty || doc.palDirty || doc.namDirty);
}

// A nametable file holds the screen it was opened into: a new blank screen, a screen moved before
// it or another screen's edit leave its bytes alone; deleting its screen leaves the file with none
// (undo brings it back), and a reopened project binds it to that screen again.
TEST(SideFiles, NametableFileStaysWithItsScreen) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    const Bytes onDisk = fileBytes(p.nam);
    auto fileScreen = [&] { return namFileScreen(doc.state); };

    doc.beginEdit(EditNametable);
    addScreenItem(doc.state, "", false);  // the Screens window's "+": a blank screen, now on show
    ASSERT_EQ(doc.state.curScreenItem, 1);
    ASSERT_NE(fileScreen(), nullptr);
    EXPECT_EQ(fileScreen()->tiles[0], 7);
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);
    ASSERT_TRUE(saveNam(doc, p.nam, msg)) << msg;
    EXPECT_EQ(fileBytes(p.nam), onDisk);

    // Moving the blank screen before it; an edit of the screen on show is no edit of the file's.
    doc.beginEdit(EditNametable);
    moveScreenItem(doc.state, 1, 0);
    doc.state.nametable.tiles[0] = 9;
    EXPECT_EQ(doc.state.namItem, 1);
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);

    // A project saved while the blank screen is on show opens with the file bound to its screen.
    ASSERT_TRUE(saveNam(doc, p.nam, msg)) << msg;
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    EXPECT_EQ(fileBytes(p.nam), onDisk);
    Document reopened;
    ASSERT_TRUE(loadProject(reopened, p.project, msg)) << msg;
    EXPECT_EQ(reopened.state.namItem, 1);
    EXPECT_EQ(reopened.sideDiffersOnOpen[FileNametable], 0);
    EXPECT_FALSE(reopened.namDirty);

    // Its screen deleted, the file holds none; undo brings the screen and the binding back.
    doc.beginEdit(EditNametable);
    ASSERT_TRUE(deleteScreenItem(doc.state, 1));
    EXPECT_EQ(fileScreen(), nullptr);
    EXPECT_TRUE(sideFileContent(doc, FileNametable).empty());
    ASSERT_TRUE(doc.undo());
    ASSERT_NE(fileScreen(), nullptr);
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);

    // Opened again with another screen on show, the file goes into that one and stays with it.
    switchScreenItem(doc.state, 0);
    ASSERT_TRUE(loadNam(doc, p.nam, msg)) << msg;
    EXPECT_EQ(doc.state.namItem, 0);
    EXPECT_EQ(doc.state.nametable.tiles[0], 7);
}

// A map screen cut away by a smaller map takes the file's screen with it; a screen added before
// it renumbers it.
TEST(SideFiles, NametableFileFollowsItsMapScreen) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    const Bytes onDisk = fileBytes(p.nam);
    ASSERT_EQ(addMapScreen(doc, 0, -1, 0, false, msg), 0) << msg;  // a blank screen to its left
    EXPECT_EQ(doc.state.namScreen, 1);
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);
    ASSERT_TRUE(resizeMap(doc, 1, 1, msg)) << msg;  // keeps the blank one alone
    EXPECT_EQ(namFileScreen(doc.state), nullptr);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);
}

// Save As from another screen binds the new file to the screen on show as a step of its own: undo
// takes the file and the screen back together.
TEST(SideFiles, NametableSaveAsFromAnotherScreenUndoesWithItsScreen) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    const Bytes onDisk = fileBytes(p.nam);
    doc.beginEdit(EditNametable);
    addScreenItem(doc.state, "", false);
    const std::string other = p.dir / "other.nam";
    ASSERT_TRUE(saveNam(doc, other, msg)) << msg;
    EXPECT_EQ(fileBytes(other), namFile(1024, 0, 0));
    EXPECT_EQ(doc.namPath, other);
    EXPECT_EQ(doc.state.namItem, 1);
    EXPECT_FALSE(doc.namDirty);

    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.namPath, p.nam);
    EXPECT_EQ(doc.state.namItem, 0);
    EXPECT_EQ(sideFileContent(doc, FileNametable), onDisk);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(doc.namPath, other);
    EXPECT_EQ(doc.state.namItem, 1);
    EXPECT_FALSE(doc.namDirty);
}

// A palette file holds the set it was opened into, as a nametable file holds its screen: a new set
// ("+"), a switch of sets or an edit of another set leaves it unmarked and Save All writes its own
// colours; an edit of its set marks it; deleting its set leaves it none (undo brings it back); a
// reopened project binds it to its set again, and Save As from another set binds that one as an
// undo step of its own.
TEST(SideFiles, PaletteFileStaysWithItsSet) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    const Bytes onDisk = fileBytes(p.pal);

    editPaletteSets(doc, "New palette set", [&] { addPaletteSet(doc.state, "", false, nullptr); });
    ASSERT_EQ(doc.state.curPaletteSet, 1);
    EXPECT_EQ(doc.state.palSet, 0);
    EXPECT_FALSE(doc.palDirty);
    doc.beginEdit(EditPalette);  // the new set's own colour
    doc.state.palettes.colors[1] = 0x30;
    EXPECT_FALSE(doc.palDirty);
    EXPECT_EQ(sideFileContent(doc, FilePalette), onDisk);
    ASSERT_TRUE(savePal(doc, p.pal, msg)) << msg;
    EXPECT_EQ(fileBytes(p.pal), onDisk);

    // Back on its set, which is unchanged; then an edit of it marks the file.
    ASSERT_TRUE(switchPaletteSet(doc, 0));
    EXPECT_FALSE(doc.palDirty);
    doc.beginEdit(EditPalette);
    doc.state.palettes.colors[1] = 0x21;
    EXPECT_TRUE(doc.palDirty);
    ASSERT_TRUE(doc.undo());
    EXPECT_FALSE(doc.palDirty);
    EXPECT_EQ(sideFileContent(doc, FilePalette), onDisk);

    // A project saved with the other set on show reopens with the file bound to its own set.
    ASSERT_TRUE(switchPaletteSet(doc, 1));
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    Document reopened;
    ASSERT_TRUE(loadProject(reopened, p.project, msg)) << msg;
    EXPECT_EQ(reopened.state.curPaletteSet, 1);
    EXPECT_EQ(reopened.state.palSet, 0);
    EXPECT_EQ(reopened.sideDiffersOnOpen[FilePalette], 0);
    EXPECT_FALSE(reopened.palDirty);

    // Its set deleted, the file holds none and the project names no palette file; undo brings both back.
    editPaletteSets(doc, "Delete palette set", [&] { deletePaletteSet(doc.state, 0); });
    EXPECT_EQ(palFileSet(doc.state), nullptr);
    EXPECT_TRUE(sideFileContent(doc, FilePalette).empty());
    EXPECT_TRUE(doc.pathOnProject(FilePalette).empty());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.state.palSet, 0);
    EXPECT_EQ(sideFileContent(doc, FilePalette), onDisk);

    // A set moved before it renumbers it.
    editPaletteSets(doc, "Reorder palette sets", [&] { movePaletteSet(doc.state, 1, 0); });
    EXPECT_EQ(doc.state.palSet, 1);
    EXPECT_EQ(sideFileContent(doc, FilePalette), onDisk);
    ASSERT_TRUE(doc.undo());

    // Save As from the other set: the new file holds that set, and undo takes file and set back.
    const std::string other = p.dir / "other.pal";
    ASSERT_TRUE(saveProject(doc, p.project, msg)) << msg;
    ASSERT_EQ(doc.state.curPaletteSet, 1);
    ASSERT_TRUE(savePal(doc, other, msg)) << msg;
    EXPECT_EQ(fileBytes(other)[1], 0x30);
    EXPECT_EQ(doc.state.palSet, 1);
    EXPECT_FALSE(doc.palDirty);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.palPath, p.pal);
    EXPECT_EQ(doc.state.palSet, 0);
    EXPECT_EQ(sideFileContent(doc, FilePalette), onDisk);
}

// Taking a palette file's content at the reopen puts it into its own set, not the set on show.
TEST(SideFiles, PaletteFileContentGoesIntoItsSet) {
    SavedProject p;
    Document& doc = p.doc;
    std::string msg;
    editPaletteSets(doc, "New palette set", [&] { addPaletteSet(doc.state, "", false, nullptr); });
    const Palettes shown = doc.state.palettes;
    Bytes changed = palFile(32);
    changed[1] = 0x2A;
    writeBytes(p.pal, changed);
    ASSERT_TRUE(loadSideFile(doc, FilePalette, p.pal, msg)) << msg;
    EXPECT_TRUE(doc.state.palettes == shown);
    EXPECT_EQ(doc.state.paletteSets[0].palettes.colors[1], 0x2A);
    EXPECT_EQ(sideFileContent(doc, FilePalette), changed);
    EXPECT_FALSE(doc.palDirty);
}

// A CHR file outside the project's folder that was behind the project when it was saved is offered
// on reopening, marked unsaved as it differs from what is on show, and stays marked once the offer
// is put off. So does a file changed outside, though a save over it asks.
TEST(SideFiles, PuttingOffTheOfferKeepsABehindFileMarked) {
    TempDir dir;
    fs::create_directories(fs::path(dir.path) / "p");
    const std::string chr = dir / "a.chr", project = dir / "p/p.pxp";
    writeBytes(chr, chrFile(256));
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadChr(doc, chr, msg)) << msg;
    doc.beginEdit(EditTiles);
    doc.state.chr.layers[0].tiles[3].pixels[0] = 3;
    doc.state.chr.recomposite(3);
    ASSERT_TRUE(saveProject(doc, project, msg)) << msg;  // the tile edit in the project alone

    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside);
        if (outside) writeBytes(chr, chrFile(128));
        Document reopened;
        ASSERT_TRUE(loadProject(reopened, project, msg)) << msg;
        ASSERT_EQ(reopened.sideDiffersOnOpen[FileChr], outside ? 1 : 2);
        EXPECT_TRUE(reopened.chrDirty);
        putOffSideOffer(reopened, FileChr);
        EXPECT_EQ(reopened.sideDiffersOnOpen[FileChr], 0);
        EXPECT_TRUE(reopened.chrDirty);
        EXPECT_EQ(outside, changedOutside(reopened, FileChr));
    }
}

// A ".nam" is told packed by its length: saved over as neslib RLE, a screen whose packed data
// comes to a nametable's length (960 or 1024 bytes) must still read back as that screen, by the
// editor and by the packer's own reader.
TEST(SideFiles, RleNametableOfANametablesLengthReadsBackPacked) {
    // No two neighbours alike (each costs a byte packed) but runs that save what the tag byte and
    // the end marker cost: 1024 bytes packed; a screen of tiles alone at 960.
    for (const size_t size : {size_t(1024), size_t(960)}) {
        SCOPED_TRACE(size);
        Bytes screen(size);
        for (size_t i = 0; i < size; ++i) screen[i] = uint8_t(i % 200);
        std::fill(screen.begin() + 10, screen.begin() + 16, uint8_t(7));  // a run of six saves three bytes
        std::string why;
        ASSERT_EQ(rleEncode(screen, &why).size(), size) << why;

        TempDir dir;
        const std::string path = dir / "title.nam";
        writeBytes(path, rleEncode(namFile(size, 3, 0), &why));
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadNam(doc, path, msg)) << msg;
        ASSERT_EQ(doc.sideFiles.namPacking, NamRle);
        doc.beginEdit(EditNametable);
        doc.state.nametable.decode(screen.data(), screen.size());
        ASSERT_TRUE(saveNam(doc, path, msg)) << msg;

        const Bytes onDisk = fileBytes(path);
        Bytes unpacked;
        ASSERT_TRUE(rleDecode(onDisk.data(), onDisk.size(), unpacked));
        EXPECT_EQ(unpacked, screen);
        SideFileRead file;
        ASSERT_TRUE(readSideFile(FileNametable, path, file, msg)) << msg;
        EXPECT_EQ(file.packing, NamRle);
        EXPECT_EQ(Bytes(file.raw.begin(), file.raw.end()), screen);
        EXPECT_TRUE(sideFileHolds(doc, FileNametable, file));
    }
}
