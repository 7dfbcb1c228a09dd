// Elements, groups and sounds as scripts see them: declaration in the scene
// script, the property tables with their access rules, custom properties, the
// modified mark, and how their values print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/resource_cache.h"
#include "scene_world.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kInvalid = "ERROR in script room (room, line 2): Invalid reference";

// Fixture elements gate, door_01 and door_02 in scene room; the door names carry a prefix and an
// index.
class ElementTest : public ::testing::Test {
protected:
    ElementTest() {
        room = w.topScene("room");
        gate = element("gate");
        door1 = element("door_01");
        door2 = element("door_02");
    }

    HoElement* element(const char* name) { return w.world.createElement(room, nullptr, intern(name)); }
    // Bodies may close the init block with "}" and open handlers after it, as several tests do.
    Lines run(const std::string& body) { return w.run(room, "init {\n" + body + "\n}\n"); }

    SceneWorld w;
    HoScene* room = nullptr;
    HoElement* gate = nullptr;
    HoElement* door1 = nullptr;
    HoElement* door2 = nullptr;
};

// ---- Declaration ----

TEST_F(ElementTest, NamesGivePrefixArrayAndIndex) {
    EXPECT_EQ(run("print $gate.prefix $door_01.prefix $door_01.index $gate.index\n"
                  "print $door[1] $door[2] $door_ALL[1] $door_ALL[2] $door_ALL[3]"),
              (Lines{"? door 1 0", "$room:door_01 $room:door_02 $room:door_01 $room:door_02 ?"}));
    EXPECT_EQ(gate->prefix.type, HoValueType::none);
    EXPECT_EQ(gate->array, nullptr);
    ASSERT_NE(door2->array, nullptr);
    EXPECT_STREQ(door2->array->name->name, "door[]");
    EXPECT_EQ(door2->index, 2);
    EXPECT_EQ(room->elements, (std::vector<HoElement*>{gate, door1, door2}));
    EXPECT_EQ(room->findElement(intern("door_02")), door2);
}

TEST_F(ElementTest, MarkerNamesHaveNoPrefix) {
    // Starting with an underscore, this name gets no prefix although it has later underscores.
    HoElement* marker = element("_template_root");
    EXPECT_EQ(marker->prefix.type, HoValueType::none);
    EXPECT_EQ(run("print $_template_root.prefix $_template_root"),
              (Lines{"? $room:_template_root"}));
}

TEST_F(ElementTest, TaskDeclarationsMarkTheirElements) {
    // The body closes init and declares a task whose look operand is $gate; only gate is marked.
    run("print ready\n}\ntask open_door look $gate {\n do {\n print opened\n }");
    EXPECT_TRUE(gate->hasTask);
    EXPECT_FALSE(door1->hasTask);
}

TEST_F(ElementTest, PositionsComeFromTheAbsoluteTransform) {
    // gate's absolute x is 3 and door_01's absolute y is 4; the expected 5 is the hypotenuse of
    // those two offsets.
    gate->absX = HoValue{HoValueType::number, 3, nullptr};
    door1->absY = HoValue{HoValueType::number, 4, nullptr};
    EXPECT_EQ(run("get_distance %d $gate $door_01\nprint %d"), (Lines{"5"}));
}

// ---- Access rules ----

const char* const kReadOnly[] = {
    "scene", "name", "prefix", "array", "index", "x", "y", "z", "angle", "is_active",
    "is_visible", "is_hintable", "abs_x", "abs_y", "abs_z", "abs_angle", "abs_sx", "abs_sy",
    "abs_w", "abs_h", "time", "video_playing", "image", "size", "has_hotspot", "text_w",
    "text_h",
};

// Each of these accepts 5 and reads it back as 5, as the next tests check.
const char* const kWritable[] = {
    "parent", "offset_x", "offset_y", "offset_z", "alpha", "hover_element", "Resource_element",
    "scale", "scale_x", "scale_y", "start_time", "loop_time", "hotspot", "chars_count",
    "chars_speed", "h_align", "v_align", "camera_scene",
};

TEST_F(ElementTest, WritingAReadOnlyPropertyIsAnInvalidReference) {
    std::string body;
    for (const char* name : kReadOnly) {
        body += "print $gate." + std::string(name) + "\nset $gate." + name + " 5\nprint $gate." +
                name + "\n";
    }
    const Lines lines = run(body);
    ASSERT_EQ(lines.size(), 3 * std::size(kReadOnly));
    for (size_t i = 0; i < std::size(kReadOnly); ++i) {
        const std::string error = "ERROR in script room (room, line " + std::to_string(3 + 3 * i) +
                                  "): Invalid reference";
        EXPECT_EQ(lines[3 * i + 1], error) << kReadOnly[i];
        EXPECT_EQ(lines[3 * i + 2], lines[3 * i]) << kReadOnly[i];
    }
    EXPECT_FALSE(gate->modified);
}

TEST_F(ElementTest, WritablePropertiesKeepTheValueAndMarkTheElement) {
    std::string body;
    for (const char* name : kWritable) body += "set $gate." + std::string(name) + " 5\n";
    // Closes init and opens a !check handler, so init prints nothing and the reads happen later.
    body += "}\non !check {\n";
    for (const char* name : kWritable) body += "print $gate." + std::string(name) + "\n";
    EXPECT_EQ(run(body), Lines{});
    EXPECT_TRUE(gate->modified);
    EXPECT_EQ(w.fire(room, "check"), Lines(std::size(kWritable), "5"));
}

TEST_F(ElementTest, EachWriteMarksOnlyItsElement) {
    for (const char* name : kWritable) {
        // A fresh world per name, so one write's mark cannot hide another; $b is the written value
        // and must stay unmarked.
        SceneWorld fresh;
        HoScene* scene = fresh.topScene("room");
        HoElement* a = fresh.world.createElement(scene, nullptr, intern("a"));
        HoElement* b = fresh.world.createElement(scene, nullptr, intern("b"));
        fresh.run(scene, "init {\n set $a." + std::string(name) + " $b\n}\n");
        EXPECT_TRUE(a->modified) << name;
        EXPECT_FALSE(b->modified) << name;
    }
}

TEST_F(ElementTest, DefaultsAsScriptsReadThem) {
    // Reading defaults prints x 640 and y 384, and none for the image and parent, without marking
    // gate.
    EXPECT_EQ(run("print $gate.x $gate.y $gate.z $gate.scale $gate.alpha $gate.is_visible "
                  "$gate.is_active $gate.has_hotspot $gate.image $gate.parent $gate.scene "
                  "$gate.name $door_01.array"),
              (Lines{"640 384 0 1 1 1 1 0 ? ? +room gate room:door[]"}));
    EXPECT_FALSE(gate->modified);
}

TEST_F(ElementTest, TruthValuesFollowTheFlagsAndCannotBeWritten) {
    gate->visible = false;
    door1->isHintable = true;
    // is_visible follows visible, is_hintable follows isHintable; the write fails and changes
    // neither the flag nor the mark.
    EXPECT_EQ(run("set $gate.is_visible 1\nprint $gate.is_visible $gate.is_active "
                  "$door_01.is_hintable"),
              (Lines{kInvalid, "0 1 1"}));
    EXPECT_FALSE(gate->visible);
    EXPECT_FALSE(gate->modified);
}

TEST_F(ElementTest, ImageAndSizeNameTheOtherElement) {
    gate->imageElement = door1;
    gate->sizeElement = door2;
    EXPECT_EQ(run("print $gate.image $gate.size"), (Lines{"$room:door_01 $room:door_02"}));
}

// ---- Custom properties ----

TEST_F(ElementTest, CustomPropertiesAreMadeOnWriteAndMarkTheElement) {
    // Reading an unknown property prints none and creates nothing; writing it creates it and marks
    // only gate.
    EXPECT_EQ(run("print $gate.lock\nset %seen $gate.lock\n}\non !write {\nset $gate.lock 3\n"
                  "print $gate.lock"),
              (Lines{"?"}));
    EXPECT_FALSE(gate->modified);
    EXPECT_TRUE(gate->properties.empty());
    EXPECT_EQ(w.fire(room, "write"), (Lines{"3"}));
    EXPECT_TRUE(gate->modified);
    EXPECT_FALSE(door1->modified);
}

// ---- Groups ----

TEST_F(ElementTest, GroupPropertiesAndMembers) {
    HoGroup* group = w.world.createGroup(room, intern("crop_frame"));
    w.world.addGroupMember(group, door1);
    w.world.addGroupMember(group, gate);
    door1->time = HoValue{HoValueType::number, 1.5f, nullptr};
    // The prefix is crop, taken from crop_frame; time prints as 1.50, the 1.5 set on door_01, the
    // first member, and for_each visits members in the order they were added.
    EXPECT_EQ(run("print ~crop_frame ~crop_frame.name ~crop_frame.prefix ~crop_frame.scene "
                  "~crop_frame.count ~crop_frame.time\nfor_each %e ~crop_frame {\nprint %e\n}"),
              (Lines{"~crop_frame crop_frame crop +room 2 1.50", "$room:door_01", "$room:gate"}));
}

TEST_F(ElementTest, GroupsHaveOnlyBuiltInProperties) {
    w.world.createGroup(room, intern("empty"));
    // count and unknown properties cannot be written, each failure printing one error; an empty
    // group reads count 0 and time 0.
    EXPECT_EQ(run("set ~empty.count 3\nset ~empty.note 1\nprint ~empty.count ~empty.time "
                  "~empty.note ~empty.prefix"),
              (Lines{kInvalid, "ERROR in script room (room, line 3): Invalid reference", "0 0 ? ?"}));
}

TEST_F(ElementTest, GroupCountStopsAt65535) {
    HoGroup* group = w.world.createGroup(room, intern("crowd"));
    // The same element is added 70000 times, and the printed count stops at 65535.
    for (int i = 0; i < 70000; ++i) w.world.addGroupMember(group, gate);
    EXPECT_EQ(run("print ~crowd.count"), (Lines{"65535"}));
}

TEST_F(ElementTest, GroupsNamedWithAnIndexKnowTheirArray) {
    HoGroup* group = w.world.createGroup(room, intern("set_3"));
    EXPECT_EQ(group->index, 3);
    EXPECT_EQ(run("print ~set_3.index ~set[3] ~set_3.array"), (Lines{"3 ~set_3 room:set[]"}));
}

// ---- Sounds ----

TEST_F(ElementTest, SoundFlagsNeedAFile) {
    HoSceneSound* theme = w.world.createSound(room, intern("m_theme"));
    theme->music = true;
    EXPECT_EQ(run("print *m_theme *m_theme.name *m_theme.scene *m_theme.is_playing "
                  "*m_theme.is_music *m_theme.is_empty\n}\n"
                  "on !flags {\nprint *m_theme.is_playing *m_theme.is_music *m_theme.is_empty\n"
                  "set *m_theme.is_music 1\nset *m_theme.volume_type \"voice\"\n"
                  "print *m_theme.volume_type"),
              (Lines{"*room:m_theme m_theme +room 0 0 0"}));
    HoSoundFile file;  // never loaded, so it does not play
    theme->file = &file;
    EXPECT_EQ(w.fire(room, "flags"),
              (Lines{"0 1 1", "ERROR in script room (room, line 6): Invalid reference", "voice"}));
    theme->music = false;
    EXPECT_EQ(w.fire(room, "flags")[0], "0 0 0");
    // theme holds a pointer to the local file, so it is cleared before file goes out of scope.
    theme->file = nullptr;
}

}  // namespace
