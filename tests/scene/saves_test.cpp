// Profiles and their saved games over a played world with an inventory: what a
// save holds and a load restores, the profile list, and that progress is never
// lost (damaged files change nothing and are kept, failed writes keep the old
// file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/durable_file.h"
#include "inventory_world.h"
#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "persist/value_encoding.h"
#include "scene/item.h"
#include "script/array.h"

namespace inventory_test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file reads as an empty vector, since the failed stream
// yields an empty iterator range.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates the file and writes the bytes. The temporary stream is closed at the end of the
// statement, so the bytes are on disk before the next load reads them.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A played world whose profiles live in a folder of the test's own; the game
// has started (the baselines are taken), the hall is serializable.
class SavesWorld : public InventoryWorld {
public:
    // Each world saves into the folder it is given; worlds built over the same folder see each
    // other's files.
    explicit SavesWorld(fs::path folder) : folder_(std::move(folder)) {}

    // The order matters: the hall is marked serializable and the player is set to "nobody" before
    // any baseline is taken, so those values count as the starting state. The saves' own baseline
    // and the user folder come last, after every script, element and property baseline.
    void SetUp() override {
        InventoryWorld::SetUp();
        hall->variables[HO_SV_IS_SERIALIZABLE] = numberValue(1);
        ASSERT_EQ(script("set ##?player \"nobody\""), Lines{});
        for (HoScene* scene : world().scenes()) {
            takeScriptBaseline(scene->script);
            for (HoElement* e : scene->elements) {
                // Element lists may hold empty entries, which are skipped.
                if (e == nullptr) continue;
                e->previousVisible = e->visible;
                e->previousActive = e->active;
                takePropertyBaseline(&e->properties);
            }
        }
        saves().takeBaseline();
        saves().setUserFolder(folder_.string());
    }
    // The world is used as a plain helper object, not as a registered test: fresh() calls SetUp by
    // hand, and there is no body to run.
    void TestBody() override {}

    HoWorldSaves& saves() { return world().saves(); }
    // Puts a profile name into Profile_names[slot], making a new value with the runtime when the
    // slot is still empty. The slot's name is what the saves use to find a profile's file.
    void name(int slot, const char* text) {
        HoArray* names = profileNames();
        HoValue* cell = names->slot(slot);
        if (cell == nullptr) {
            cell = world().runtime()->newValue();
            names->setSlot(slot, cell);
        }
        *cell = intern(text)->asValue;
    }
    // Finds the global array Profile_names[] in the global script and returns it.
    HoArray* profileNames() {
        HoVariable* variable = nullptr;
        findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN, intern("Profile_names[]"),
                     nullptr, &variable, true);
        return variable->array;
    }
    // Runs a print of the given expressions and returns the first printed line, or an empty string
    // when nothing was printed.
    std::string text(const char* script) {
        const Lines lines = InventoryWorld::script(std::string("print ") + script);
        return lines.empty() ? "" : lines[0];
    }

    fs::path folder_;
};

class Saves : public ::testing::Test {
protected:
    // Each test gets its own folder, wiped before the first world is built, so no profiles are
    // left over from earlier runs.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(LUMINDRA_TEST_WORK) / "saves" / info->name();
        fs::remove_all(folder);
        played = fresh();
    }
    // Clears any injected write fault, even after a failed assertion, so it cannot reach the next
    // test.
    void TearDown() override { platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone); }

    // A new world over the same folder: only what is on disk carries over from one world to
    // another.
    std::unique_ptr<SavesWorld> fresh() {
        auto world = std::make_unique<SavesWorld>(folder);
        world->SetUp();
        return world;
    }

    // What the player did: hid the lamp, marked the shelf, opened the door,
    // found two coins, named themselves.
    void play(SavesWorld& w) {
        // An empty result means the script printed nothing, so every command ran without an error.
        EXPECT_EQ(w.script("hide $hall:lamp\nset $hall:shelf.mark 7\nset #hall:door_open 1\n"
                           "pick_item ^item_coin 2\nset ^item_coin.shine 3\nset ##?player \"anna\""),
                  Lines{});
    }

    // The state a load restores, in one line.
    std::string restored(SavesWorld& w) {
        // Prints the lamp's visibility, the shelf mark, the door flag, the coin count and shine,
        // and the player, then the first item on the bar. Variables never set print as "?".
        return w.text("$hall:lamp.is_visible $hall:shelf.mark #hall:door_open ^item_coin.count "
                      "^item_coin.shine ##?player") +
               " bar:" + (w.barNames().empty() ? "" : w.barNames()[0]);
    }

    fs::path folder;
    std::unique_ptr<SavesWorld> played;
};

TEST_F(Saves, ALoadRestoresWhatPlayChanged) {
    play(*played);
    played->name(1, "Anna");
    played->script("set ##Profile_index 1");
    ASSERT_TRUE(played->saves().saveProfile(1));
    // A SaveResult of 0 reports success; the version value is fixed by the saves.
    EXPECT_EQ(played->text("##SaveResult ##Profile_version"), "0 96");
    // Lamp hidden (0), mark 7, door open (1), two coins with shine 3, the player "anna", and the
    // coin on the bar.
    const std::string expected = "0 7 1 2 3 anna bar:item_coin";
    EXPECT_EQ(restored(*played), expected);

    std::unique_ptr<SavesWorld> loaded = fresh();
    // Before loading, the new world shows the untouched state: lamp visible, unset variables, no
    // coins, "nobody", an empty bar.
    EXPECT_EQ(restored(*loaded), "1 ? ? 0 ? nobody bar:");
    loaded->name(1, "Anna");
    loaded->script("set ##Profile_index 1");
    // The load finds the file through the name in slot 1.
    EXPECT_EQ(loaded->saves().loadProfile(1), HoWorldSaves::kLoaded);
    EXPECT_EQ(restored(*loaded), expected);
    EXPECT_EQ(loaded->text("##LoadResult ##Profile_version"), "0 96");

    // The information alone: only the "?" variables.
    std::unique_ptr<SavesWorld> menu = fresh();
    menu->name(1, "Anna");
    menu->script("set ##Profile_index 1");
    // Loading only the information restores just the "?" variables: the player becomes "anna"
    // while the lamp, mark, door and coins stay as they were.
    EXPECT_EQ(menu->saves().loadProfileInfo(), HoWorldSaves::kLoaded);
    EXPECT_EQ(restored(*menu), "1 ? ? 0 ? anna bar:");
    // get_profile_info reads one variable from a slot's profile file. Slot 2 has no name, so the
    // result stays "?" and LoadResult reports -1.
    EXPECT_EQ(menu->script("get_profile_info ##got 1 \"?player\"\nprint ##got ##LoadResult\n"
                           "get_profile_info ##got 2 \"?player\"\nprint ##got ##LoadResult"),
              (Lines{"anna 0", "? -1"}));
}

TEST_F(Saves, ElementRecordsKeepSegmentTimesAndSlowestSpeeds) {
    HoElement* lamp = played->element(played->hall, "lamp");
    HoElement* coin = played->element(played->hall, "coin");
    // Both elements are marked modified; the load keeps that mark.
    lamp->modified = coin->modified = true;
    lamp->speed = 0.005f;
    lamp->timeline = -150;  // inside an animation segment
    coin->timeline = 40;    // in its idle loop
    coin->alpha = numberValue(0.5f);
    played->name(1, "Anna");
    ASSERT_TRUE(played->saves().saveProfile(1));

    std::unique_ptr<SavesWorld> loaded = fresh();
    loaded->name(1, "Anna");
    ASSERT_EQ(loaded->saves().loadProfile(1), HoWorldSaves::kLoaded);
    HoElement* lamp2 = loaded->element(loaded->hall, "lamp");
    HoElement* coin2 = loaded->element(loaded->hall, "coin");
    // The test expects a speed saved below 0.01 to load as 0.01, a negative timeline (inside a
    // segment) to be kept as it was, and a positive one (in the idle loop) to restart at 0.
    EXPECT_FLOAT_EQ(lamp2->speed, 0.01f);
    EXPECT_FLOAT_EQ(lamp2->timeline, -150);
    EXPECT_FLOAT_EQ(coin2->timeline, 0);
    EXPECT_FLOAT_EQ(numberOr(coin2->alpha, 0), 0.5f);
    EXPECT_TRUE(lamp2->modified);
}

TEST_F(Saves, ADamagedProfileChangesNothingAndIsKept) {
    play(*played);
    played->name(1, "Anna");
    ASSERT_TRUE(played->saves().saveProfile(1));
    const fs::path file = folder / "Anna.profile";
    std::vector<uint8_t> bytes = readFile(file);
    ASSERT_GT(bytes.size(), 200u);
    // Damage near the end of the file, well after the items.
    bytes[bytes.size() - 60] ^= 0x40;
    writeFile(file, bytes);

    std::unique_ptr<SavesWorld> loaded = fresh();
    loaded->name(1, "Anna");
    // A damaged file is reported and leaves the world in its untouched state; loading a profile
    // does not rename or rewrite the file.
    EXPECT_EQ(loaded->saves().loadProfile(1), HoWorldSaves::kDamaged);
    EXPECT_EQ(restored(*loaded), "1 ? ? 0 ? nobody bar:");
    EXPECT_EQ(readFile(file), bytes);
    // save_profile_info does not replace a file it cannot read.
    loaded->script("set ##Profile_index 1");
    // Saving the information fails with -1 and the damaged bytes stay as they were.
    EXPECT_FALSE(loaded->saves().saveProfileInfo());
    EXPECT_EQ(loaded->text("##SaveResult"), "-1");
    EXPECT_EQ(readFile(file), bytes);
}

// Cut at every length, or with one bit flipped anywhere, a profile either
// reads whole or changes nothing.
TEST_F(Saves, TruncatedAndFlippedProfilesApplyNothing) {
    play(*played);
    played->name(1, "Anna");
    ASSERT_TRUE(played->saves().saveProfile(1));
    const fs::path file = folder / "Anna.profile";
    const std::vector<uint8_t> whole = readFile(file);
    std::unique_ptr<SavesWorld> loaded = fresh();
    loaded->name(1, "Anna");
    const std::string untouched = restored(*loaded);
    // Every cut from 0 bytes to one byte short of the whole file must fail to load.
    for (size_t length = 0; length < whole.size(); ++length) {
        writeFile(file, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
        ASSERT_NE(loaded->saves().loadProfile(1), HoWorldSaves::kLoaded) << length;
    }
    // Every seventh byte gets one bit flipped, chosen by position: byte 9 gets bit 1 (9 mod 8). A
    // flip that still loads is accepted; a flip that does not load must leave the state exactly as
    // it was before.
    for (size_t at = 0; at < whole.size(); at += 7) {
        std::vector<uint8_t> flipped = whole;
        flipped[at] ^= uint8_t(1u << (at % 8));
        writeFile(file, flipped);
        if (loaded->saves().loadProfile(1) != HoWorldSaves::kLoaded) {
            ASSERT_EQ(restored(*loaded), untouched) << at;
        }
    }
}

TEST_F(Saves, AFailedWriteKeepsTheOldFile) {
    played->name(1, "Anna");
    ASSERT_TRUE(played->saves().saveProfile(1));
    // Saved before play, so a later successful save would have different bytes.
    const std::vector<uint8_t> before = readFile(folder / "Anna.profile");
    play(*played);
    // Each fault fails a different step of the durable write: no space, a failed flush to disk, or
    // a failed rename onto the old file.
    for (auto fault : {platform::DurableWriteFault::kDiskFull, platform::DurableWriteFault::kSyncFails,
                       platform::DurableWriteFault::kRenameFails}) {
        platform::setDurableWriteFaultForTesting(fault);
        EXPECT_FALSE(played->saves().saveProfile(1));
        EXPECT_EQ(played->text("##SaveResult"), "-1");
        EXPECT_EQ(readFile(folder / "Anna.profile"), before);
    }
    platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone);
    ASSERT_TRUE(played->saves().saveProfile(1));
    // Once the fault is cleared the write succeeds and the file changes, which shows that the
    // played state differs from the earlier save.
    EXPECT_NE(readFile(folder / "Anna.profile"), before);
}

TEST_F(Saves, TheProfileListKeepsEverySlotAndSetsDamagedFilesAside) {
    // All three profiles are saved through slot 1 by renaming the slot before each save.
    for (const char* profile : {"Anna", "Ben", "Cleo"}) {
        played->name(1, profile);
        ASSERT_TRUE(played->saves().saveProfile(1));
    }
    played->name(1, "Anna");
    played->name(2, "Ben");
    played->name(3, "Cleo");
    played->script("set ##Profile_index 3");
    // Writes the list file with the three names and the index 3.
    ASSERT_TRUE(played->saves().writeProfileList());
    std::vector<uint8_t> ben = readFile(folder / "Ben.profile");
    // Cutting Ben's profile in half makes it unreadable.
    ben.resize(ben.size() / 2);
    writeFile(folder / "Ben.profile", ben);
    play(*played);

    std::unique_ptr<SavesWorld> started = fresh();
    started->saves().readProfileList();
    // -3 reports that a listed profile was damaged; all three names and the index are still read
    // from the list.
    EXPECT_EQ(started->text("##LoadProfilesResult ##Profile_index ##Profile_names[1] "
                            "##Profile_names[2] ##Profile_names[3]"),
              "-3 3 Anna Ben Cleo");
    EXPECT_FALSE(fs::exists(folder / "Ben.profile"));
    // The damaged file is renamed with a ".damaged" ending, and its bytes are left as they were.
    EXPECT_EQ(readFile(folder / "Ben.profile.damaged"), ben);
    // Checking applies nothing.
    EXPECT_EQ(restored(*started), "1 ? ? 0 ? nobody bar:");

    // A listed profile that was never saved is no damage.
    fs::remove(folder / "Ben.profile.damaged");
    started->saves().readProfileList();
    // A listed profile with no file at all reads as success (0) and keeps its name.
    EXPECT_EQ(started->text("##LoadProfilesResult ##Profile_names[2]"), "0 Ben");

    fs::remove(folder / "profiles.sav");
    started->saves().readProfileList();
    // A missing list file gives -1, and a three-byte file that cannot be read as a list gives -2.
    EXPECT_EQ(started->text("##LoadProfilesResult"), "-1");
    writeFile(folder / "profiles.sav", {1, 2, 3});
    started->saves().readProfileList();
    EXPECT_EQ(started->text("##LoadProfilesResult"), "-2");
}

TEST_F(Saves, OnlyLettersAndDigitsNameAProfile) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"Anna2", true}, {"Anna 2", false}, {"../x", false}, {"a/b", false},
                 {"", false},     {"Z9", true}};
    for (const auto& c : cases) {
        played->name(1, c.name);
        // profilePath is empty for any name that is not letters and digits, such as spaces, path
        // separators or an empty name.
        EXPECT_EQ(played->saves().profilePath(1).empty(), !c.valid) << c.name;
    }
    played->name(1, "Anna");
    ASSERT_TRUE(played->saves().saveProfile(1));
    std::ofstream(folder / "Anna.profile.bak") << "kept";
    // Resetting deletes the saved profile but keeps the file that has another ending.
    played->saves().resetProfiles();
    EXPECT_FALSE(fs::exists(folder / "Anna.profile"));
    EXPECT_TRUE(fs::exists(folder / "Anna.profile.bak"));
}

TEST_F(Saves, ProfileInformationIsRewrittenAndTheGameStateKept) {
    played->name(1, "Anna");
    played->script("set ##Profile_index 1");
    // Without a file the information saves the whole profile.
    ASSERT_TRUE(played->saves().saveProfileInfo());
    play(*played);
    // The file exists by now, so only the information is rewritten: the loaded world gets the new
    // player but keeps the game state of the first save, made before play.
    ASSERT_TRUE(played->saves().saveProfileInfo());

    std::unique_ptr<SavesWorld> loaded = fresh();
    loaded->name(1, "Anna");
    EXPECT_EQ(loaded->saves().loadProfile(1), HoWorldSaves::kLoaded);
    EXPECT_EQ(restored(*loaded), "1 ? ? 0 ? anna bar:");
}

TEST_F(Saves, RequestsWaitForTheNextSwitch) {
    played->name(1, "Anna");
    played->script("set ##Profile_index 1");
    play(*played);
    // The request only waits: five steps write nothing, and the file appears when the play scene
    // is switched.
    played->script("request_save_profile");
    played->step(5);
    EXPECT_FALSE(fs::exists(folder / "Anna.profile"));
    played->w.playScene(played->cellar);
    EXPECT_TRUE(fs::exists(folder / "Anna.profile"));
    // Nothing waits any more; a new request is kept when the world ends first.
    fs::remove(folder / "Anna.profile");
    // With nothing waiting, running the pending save writes nothing; after a new request it writes
    // at once, as happens when the world ends before a switch.
    played->saves().runPendingSave();
    EXPECT_FALSE(fs::exists(folder / "Anna.profile"));
    played->script("request_save_profile");
    played->saves().runPendingSave();
    EXPECT_TRUE(fs::exists(folder / "Anna.profile"));
}

}  // namespace
}  // namespace inventory_test
