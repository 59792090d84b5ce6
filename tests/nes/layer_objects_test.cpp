// Object layers as tables: collecting each screen's objects, the assembler, C and JSON exports
// (checked by ca65, gcc and a JSON parser), the sprite of a type and the hardware-sprite load.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/layer_objects.h"
#include "nes/ntlayer_model.h"
#include "tests/cc65_tools.h"

using namespace nes;

namespace {

// Leaving props empty stands for an object that stores no values of its own; the exports then fall
// back to the type's defaults, as the 3 and 0 expected for a plain type 0 object show.
NtObject obj(int type, int x, int y, std::vector<int> props = {}, uint8_t flipped = 0) {
    NtObject o;
    o.type = type;
    o.x = x;
    o.y = y;
    o.props = std::move(props);
    o.flipped = flipped;
    return o;
}

// The defaults list may be shorter than the list of property names. A property past its end counts
// as 0, so {"speed", "hp"} with {3} gives speed 3 and hp 0.
NtObjType objType(const std::string& name, std::vector<std::string> props = {}, std::vector<int> defaults = {},
                  uint8_t decoration = 0) {
    NtObjType t;
    t.name = name;
    t.propNames = std::move(props);
    t.propDefaults = std::move(defaults);
    t.decoration = decoration;
    return t;
}

// A 2 x 2 map with an Object layer; the live screen is screen 0.
DocState objectMap() {
    DocState s;
    s.mapWidth = 2;
    s.mapHeight = 2;
    ensureMap(s);
    addNtLayer(s, 1, "Ground");  // a Bake layer's content is never exported
    // This is layer index 1, so tests put objects that should be exported in layerContent(..., 1)
    // and ones that must be ignored in layerContent(..., 0).
    addNtLayer(s, 2, "Enemies");
    // Index in this list is the type number in the exports. The three entries cover a property
    // without a default, a name with no usable characters and a decoration; types added by a test
    // start at 3.
    s.ntObjTypes = {objType("Walker 2", {"speed", "hp"}, {3}), objType(""), objType("Bush", {}, {}, 1)};
    return s;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A failed export is reported with its message but does not stop the test, so callers still get
// whatever text was written and their own comparisons run on it.
std::string asmOf(const DocState& s) {
    std::string out, message;
    EXPECT_TRUE(ntObjectsAsm(s, out, message)) << message;
    return out;
}

}  // namespace

// The whole text is compared here, while later tests look only for pieces. Even without an object
// layer, the default 1 x 1 map gets a table holding a zero count, so a game can follow the pointer
// of any screen. The label with an underscore is the name cc65 gives the C array.
TEST(LayerObjects, EmptyDocumentTables) {
    DocState s;
    EXPECT_EQ(asmOf(s),
              "; Objects exported by Pixaroon.\n"
              "; Per screen: .byte count, then per object (left to right): .word map x, .word map y,\n"
              "; .byte type, flags (bit 0 = flipped), then the type's properties (.byte each).\n\n"
              "\n.export objects_screens, _objects_screens\nobjects_screens:\n_objects_screens:\n  .word objects_screen_0\n"
              "\nobjects_screen_0:\n  .byte 0\n");
    EXPECT_EQ(ntObjectsHeader(s), "// Objects exported by Pixaroon\n#pragma once\nextern const unsigned char* const objects_screens[];\n");
    EXPECT_EQ(ntObjectsJson(s),
              "{\n  \"types\": [\n  ],\n  \"mapWidth\": 1, \"mapHeight\": 1,\n  \"screens\": [\n"
              "    {\"index\": 0, \"objects\": []}\n  ]\n}\n");
}

TEST(LayerObjects, CollectingAndWriting) {
    DocState s = objectMap();
    layerContent(s.nametable, 0).stamps.push_back(NtStamp());
    // Screen 3 (column 1, row 1): objects in list order, two at the same spot, a decoration, a
    // type out of range.
    NtLayerContent& c3 = layerContent(s.screens[3], 1);
    // Screen 3 starts at map pixel (256, 240), which is added to each position: (10, 20) becomes
    // (266, 260) and (-300, 5) becomes (-44, 245). Positions outside the screen are kept, not
    // clamped.
    c3.objects = {obj(0, 10, 20), obj(2, 0, 0), obj(0, 10, 20, {300, -1}, 1), obj(-3, -300, 5), obj(1, 5, 500)};
    // Type 7 has no entry among the three types. Its number is still written, but with no property
    // bytes after the flags.
    layerContent(s.screens[1], 1).objects = {obj(7, 1, 2)};

    // The result is ordered by map x, here -44, 261, 266, 266, and not by place in the layer's
    // list.
    const std::vector<PlacedObj> placed = screenObjects(s, 3);
    ASSERT_EQ(placed.size(), 4u);  // no decoration
    EXPECT_EQ(placed[0].type, -3);
    EXPECT_EQ(placed[0].mapX, -44);
    EXPECT_EQ((std::vector<int>{placed[1].mapX, placed[1].mapY}), (std::vector<int>{261, 740}));
    // Comparing addresses tells the two objects at one spot apart, and shows that the result
    // points into the document. Changing the object list could leave those pointers dangling.
    EXPECT_EQ(placed[2].object, &c3.objects[0]);  // the same spot: list order kept
    EXPECT_EQ(placed[3].object, &c3.objects[2]);
    EXPECT_EQ((std::vector<int>{placed[2].mapX, placed[2].mapY}), (std::vector<int>{266, 260}));
    EXPECT_TRUE(screenObjects(s, 0).empty());

    const std::string a = asmOf(s);
    // An empty name falls back to "type". The decoration keeps its constant although its objects
    // are not exported, so the numbers stay equal to the type's index.
    EXPECT_TRUE(contains(a, "OBJ_walker_2 = 0  ; props: speed hp\nOBJ_type = 1\nOBJ_bush = 2\n"));
    EXPECT_TRUE(contains(a, "_objects_screens:\n  .word objects_screen_0\n  .word objects_screen_1\n"
                            "  .word objects_screen_2\n  .word objects_screen_3\n"));
    EXPECT_TRUE(contains(a, "\nobjects_screen_1:\n  .byte 1\n  .word 257, 2\n  .byte 7, 0\n"));
    // Values are cut to the width of their field: -44 becomes 65536 - 44 = 65492, property 300
    // becomes 300 - 256 = 44 and -1 becomes 255. The negative type is the exception: -3 is written
    // as 0, not as its low byte 253, and gets no properties.
    EXPECT_TRUE(contains(a, "\nobjects_screen_3:\n  .byte 4\n"
                            "  .word 65492, 245\n  .byte 0, 0\n"  // left of the map: low 16 bits
                            "  .word 261, 740\n  .byte 1, 0\n"
                            "  .word 266, 260\n  .byte 0, 0, 3, 0\n"
                            "  .word 266, 260\n  .byte 0, 1, 44, 255\n"));
    EXPECT_TRUE(contains(ntObjectsHeader(s), "#define OBJ_walker_2 0\n#define OBJ_type 1\n#define OBJ_bush 2\nextern"));

    const std::string j = ntObjectsJson(s);
    EXPECT_TRUE(contains(j, "\n    {\"id\": 0, \"name\": \"Walker 2\", \"decoration\": false, \"properties\": "
                            "[{\"name\": \"speed\", \"default\": 3}, {\"name\": \"hp\", \"default\": 0}]},"));
    EXPECT_TRUE(contains(j, "\n    {\"id\": 2, \"name\": \"Bush\", \"decoration\": true, \"properties\": []}\n  ],"));
    EXPECT_TRUE(contains(j, "\"mapWidth\": 2, \"mapHeight\": 2,"));
    // JSON has no field widths, so the type -3, the negative map x and the properties 300 and -1
    // come through unchanged. A type out of range gets an empty name and no properties.
    EXPECT_TRUE(contains(j, "\n      {\"type\": -3, \"name\": \"\", \"x\": -300, \"y\": 5, \"mapX\": -44, \"mapY\": 245, "
                            "\"flipped\": false, \"properties\": {}},"));
    EXPECT_TRUE(contains(j, "{\"type\": 0, \"name\": \"Walker 2\", \"x\": 10, \"y\": 20, \"mapX\": 266, \"mapY\": 260, "
                            "\"flipped\": true, \"properties\": {\"speed\": 300, \"hp\": -1}}"));
    EXPECT_TRUE(contains(j, "\n    {\"index\": 0, \"objects\": []},"));
}

// Sorting goes by x, then y, then layer, then place in the list. Both layers list their objects
// out of order, so simply joining the lists would not pass.
TEST(LayerObjects, LayerOrderAtOnePosition) {
    DocState s;
    addNtLayer(s, 2, "A");
    addNtLayer(s, 2, "B");
    s.ntObjTypes = {objType("a"), objType("b")};
    layerContent(s.nametable, 1).objects = {obj(1, 4, 4), obj(0, 1, 9)};
    layerContent(s.nametable, 0).objects = {obj(0, 4, 4), obj(1, 4, 3)};
    const std::vector<PlacedObj> p = screenObjects(s, 0);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].object, &s.nametable.layerContents[1].objects[1]);  // x 1
    EXPECT_EQ(p[1].object, &s.nametable.layerContents[0].objects[1]);  // (4, 3)
    EXPECT_EQ(p[2].object, &s.nametable.layerContents[0].objects[0]);  // (4, 4), layer 0 first
    EXPECT_EQ(p[3].object, &s.nametable.layerContents[1].objects[0]);
}

TEST(LayerObjects, NamesStayWholeAndUnique) {
    DocState s = objectMap();
    const std::string longName(400, 'x');
    // A line break inside a property name has to become a space, since the names sit in an
    // assembler comment that ends with its line. The 400 characters would show up any cut to a
    // fixed length.
    s.ntObjTypes.push_back(objType("walker-2", {"a\nb", "long " + longName}, {}));  // same identifier as "Walker 2"
    s.ntObjTypes.push_back(objType("WALKER_2"));
    s.ntObjTypes.push_back(objType(longName, {}, {}));
    const std::string a = asmOf(s);
    EXPECT_TRUE(contains(a, "OBJ_walker_2_2 = 3  ; props: a b long " + longName + "\nOBJ_walker_2_3 = 4\n"));
    EXPECT_TRUE(contains(a, "\nOBJ_" + longName + " = 5\n"));
    const std::string h = ntObjectsHeader(s);
    // The header must number clashing names exactly as the assembler source does, or C code would
    // use another type's constant.
    EXPECT_TRUE(contains(h, "#define OBJ_walker_2_2 3\n#define OBJ_walker_2_3 4\n#define OBJ_" + longName + " 5\n"));
}

TEST(LayerObjects, TooManyObjectsOnAScreen) {
    DocState s = objectMap();
    // With the Bake layer's 100 the total would be 300, over the limit, so success here proves
    // they are left out.
    layerContent(s.screens[2], 1).objects.assign(200, obj(0, 1, 1));
    layerContent(s.screens[2], 0).objects.assign(100, obj(0, 1, 1));  // a Bake layer's objects don't count
    std::string out, message;
    EXPECT_TRUE(ntObjectsAsm(s, out, message));
    // The 200 objects stay and 56 are appended, giving 256, the first count that does not fit the
    // table's single count byte.
    layerContent(s.screens[2], 1).objects.resize(256, obj(1, 2, 2));
    EXPECT_FALSE(ntObjectsAsm(s, out, message));
    EXPECT_EQ(message, "Screen 2 has 256 objects; a screen's object table holds at most 255.");
    // The same string still held the text of the successful export, so this shows that a failure
    // clears it.
    EXPECT_TRUE(out.empty());
}

TEST(LayerObjects, RealConsumersReadTheExports) {
    DocState s = objectMap();
    // The name mixes quotes, a backslash, a tab, a line break, a control character, a valid
    // two-byte UTF-8 letter and a byte that is never valid in UTF-8. The identifier made from it
    // is OBJ_say_hi_now_next_caf.
    s.ntObjTypes.push_back(objType("say \"hi\"\\\tnow\nnext \x01 caf\xc3\xa9 \xff", {"p\"\t\n\\"}, {5}));
    s.ntObjTypes.push_back(objType("walker_2", {"line\nbreak", "back\\slash"}));
    // In map x these stand at 266, 236 and 511, so the export lists type 4 first, then 3, then 0.
    // The script below relies on that when it reads o[0] and o[2].
    layerContent(s.screens[3], 1).objects = {obj(3, 10, 20, {-1}), obj(4, -20, 700, {1000, 2}), obj(0, 255, 239)};
    layerContent(s.nametable, 1).objects = {obj(9, 0, 0)};
    TempDir dir;
    ASSERT_TRUE(dir.ok());

    dir.write("objects.s", asmOf(s));
    // The link command below takes out.o as the assembled tables, so this step has to come before
    // it.
    EXPECT_TRUE(cc65::assemble(dir, dir / "objects.s"));
    // What cc65 makes of the header's declaration links against the source.
    dir.write("use.s", ".import _objects_screens\n.segment \"RODATA\"\n  .word _objects_screens\n");
    dir.write("both.cfg",
              "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
              "SEGMENTS { CODE: load = ROM, type = ro; RODATA: load = ROM, type = ro; }\n");
    // The && makes a failure of ca65 reach the exit status as well as one of ld65.
    const std::string link = "ca65 -o " + cc65::shellQuoted(dir / "use.o") + " " + cc65::shellQuoted(dir / "use.s") +
                             " && ld65 -C " + cc65::shellQuoted(dir / "both.cfg") + " -o " +
                             cc65::shellQuoted(dir / "both.bin") + " " + cc65::shellQuoted(dir / "out.o") + " " +
                             cc65::shellQuoted(dir / "use.o") + " 2>&1";
    EXPECT_EQ(std::system(link.c_str()), 0);
    // A missing gcc fails the test, whereas without python3 only the JSON check is skipped.
    ASSERT_TRUE(cc65::haveGcc()) << "gcc is not installed (scripts/setup.sh installs it)";
    dir.write("objects.h", ntObjectsHeader(s));
    EXPECT_TRUE(cc65::compileC(dir,
                               "#include \"objects.h\"\n"
                               "int pick(int i) { return (i == OBJ_walker_2 || i == OBJ_walker_2_2 || i == OBJ_say_hi_now_next_caf) "
                               "? OBJ_bush : OBJ_type; }\n"
                               "const unsigned char* first(void) { return objects_screens[0]; }\n"));
    // A strict parser (raw control characters and malformed UTF-8 are errors) reads the names back.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") == 0) {
        dir.write("objects.json", ntObjectsJson(s));
        // The script stands in single quotes for the shell, so it must not contain any itself.
        // Printing through ascii() keeps the output free of the terminal's encoding.
        const std::string cmd =
            "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
            "o=d[\"screens\"][3][\"objects\"]; "
            "print(ascii([d[\"types\"][3][\"name\"], d[\"types\"][3][\"properties\"][0][\"name\"], "
            "o[0][\"name\"], o[0][\"properties\"], o[2][\"properties\"], d[\"screens\"][0][\"objects\"][0][\"type\"]]))' " +
            cc65::shellQuoted(dir / "objects.json") + " > " + cc65::shellQuoted(dir / "names.txt");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The valid letter survives as \xe9, while the invalid byte comes back as the replacement
        // character U+FFFD.
        EXPECT_EQ(readAll(dir / "names.txt"),
                  "['say \"hi\"\\\\\\tnow\\nnext \\x01 caf\\xe9 \\ufffd', 'p\"\\t\\n\\\\', 'walker_2', "
                  "{'line\\nbreak': 1000, 'back\\\\slash': 2}, {'speed': 3, 'hp': 0}, 9]\n");
    }
}

TEST(LayerObjects, TypeSpriteAndHardwareLoad) {
    DocState s;
    Sprite tall = Sprite::make("tall", 8, 16);
    tall.originY = 16;  // standing on its feet
    // Only this sprite gets opaque pixels; the other two stay blank and so need no hardware
    // sprites.
    for (uint8_t& p : tall.frames[0].pixels[0]) p = 1;
    s.sprites = {Sprite::make("first", 8, 8), tall, Sprite::make("tall", 8, 8)};
    GameObject go;
    go.actions.resize(2);
    // Neither cell names an existing sprite, so the search has to go on to the second action.
    go.actions[0].dirs = {ObjectDir{"", 0}, ObjectDir{"nobody", 0}};
    go.actions[1].dirs = {ObjectDir{"tall", 1}};
    s.gameObjects = {go};
    NtObjType bySprite = objType("a"), byObject = objType("b"), none = objType("c"), deco = objType("d", {}, {}, 1);
    bySprite.sprite = 0;
    // There are only three sprites, so 7 is out of range and the expected answer 1 can come only
    // from the game object.
    byObject.sprite = 7;
    byObject.gameObject = 0;
    none.gameObject = 3;
    deco.sprite = 1;
    s.ntObjTypes = {bySprite, byObject, none, deco};
    EXPECT_EQ(objTypeSprite(s, 0), 0);
    EXPECT_EQ(objTypeSprite(s, 1), 1);  // the first sprite with the cell's name
    EXPECT_EQ(objTypeSprite(s, 2), -1);
    EXPECT_EQ(objTypeSprite(s, 4), -1);
    EXPECT_EQ(objTypeSprite(s, -1), -1);

    addNtLayer(s, 2, "Enemies");
    // Origin at the bottom, standing at y = 8: only scanlines 0-7 are on the screen.
    layerContent(s.nametable, 0).objects = {obj(1, 100, 8), obj(3, 0, 8), obj(2, 0, 8), obj(9, 0, 8)};
    // The pair is the number of hardware sprites and the most on one scanline. The 8 x 16 sprite
    // covers rows -8 to 7 and counts as two 8 x 8 pieces, though the upper one is off the screen.
    // The decoration, the type without a sprite and the unknown type add nothing.
    EXPECT_EQ(screenObjectLoad(s, s.nametable), std::make_pair(2, 1));
    s.spriteHw.tall = 1;
    EXPECT_EQ(screenObjectLoad(s, s.nametable), std::make_pair(1, 1));
    // Side by side on the same rows, near the bottom edge; a blank sprite has no pieces.
    s.spriteHw.tall = 0;
    // With the origin at 16, y = 250 covers rows 234 to 249. All four pieces count, but only the
    // two upper ones reach the visible rows, which end at 239, giving two on a scanline.
    layerContent(s.nametable, 0).objects = {obj(1, 0, 250), obj(1, 200, 250), obj(0, 0, 0)};
    EXPECT_EQ(screenObjectLoad(s, s.nametable), std::make_pair(4, 2));
    // A Bake layer's objects are not placed objects.
    DocState b = s;
    // Only the layer's kind changes; its objects stay in place, so the zero load comes from the
    // kind alone.
    b.ntLayerDefs[0].kind = 1;
    EXPECT_EQ(screenObjectLoad(b, b.nametable), std::make_pair(0, 0));
}
