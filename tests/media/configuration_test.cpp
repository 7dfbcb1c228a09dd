// Key/value configurations: how each line becomes an entry, first-wins keys, lookups
// by symbol, loading through the cache, and writing single values back.
#include <cfloat>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/durable_file.h"
#include "media/config_file.h"
#include "media/media_test_support.h"
#include "media/resource_cache.h"

namespace media_test {
namespace {

// Parses bytes straight into a new configuration against the shared symbol table, with no file or
// cache involved. The caller owns the result.
std::unique_ptr<HoConfiguration> parsed(std::string_view bytes) {
    auto configuration = std::make_unique<HoConfiguration>();
    configuration->parse(asBytes(bytes), hoSymbolTable());
    return configuration;
}

// ---- Lines into entries ----

TEST(ConfigurationEntries, EachValueFormGivesTextNumberIntegerAndTypedValue) {
    // The key is everything before the first '=', untrimmed ("a " and " 1"), and a line without
    // '=' gets the empty key. The integer rounds half away from zero: 2.5 gives 3, -2.5 gives -3
    // and 0.75 gives 1. A number stops at its first other character, so "0.8L" is 0.8 and "abc" is
    // 0. Only a closed quote makes a string; "open and a lone quote give type none.
    const struct {
        std::string_view line;
        std::string_view key;
        std::string_view text;
        float number;
        int32_t integer;
        HoValueType type;
        std::string_view string;  // the typed string, for string values
    } cases[] = {
        {"volume=0.75", "volume", "0.75", 0.75f, 1, HoValueType::number, ""},
        {"title=\"two words\"", "title", "\"two words\"", 0, 0, HoValueType::string, "two words"},
        {"q=\"\"", "q", "\"\"", 0, 0, HoValueType::string, ""},
        {"half=\"open", "half", "\"open", 0, 0, HoValueType::none, ""},
        {"lone=\"", "lone", "\"", 0, 0, HoValueType::none, ""},
        {"a = 1", "a ", " 1", 0, 0, HoValueType::number, ""},
        {"neg=-2.5", "neg", "-2.5", -2.5f, -3, HoValueType::number, ""},
        {"pos=2.5", "pos", "2.5", 2.5f, 3, HoValueType::number, ""},
        {"suffix=0.8L", "suffix", "0.8L", 0.8f, 1, HoValueType::number, ""},
        {"word=abc", "word", "abc", 0, 0, HoValueType::number, ""},
        {"empty=", "empty", "", 0, 0, HoValueType::number, ""},
        {"eq=a=b", "eq", "a=b", 0, 0, HoValueType::number, ""},
        {"no equals sign", "", "no equals sign", 0, 0, HoValueType::number, ""},
        {"=7", "", "7", 7, 7, HoValueType::number, ""},
        {" ;not a comment=1", " ;not a comment", "1", 1, 1, HoValueType::number, ""},
    };
    for (const auto& c : cases) {
        const auto configuration = parsed(c.line);
        ASSERT_EQ(configuration->entries().size(), 1u) << c.line;
        // Lookup is by symbol, so interning the expected key must give the same symbol the parser
        // used.
        const HoConfigEntry* entry = configuration->find(intern(c.key));
        ASSERT_NE(entry, nullptr) << c.line;
        EXPECT_EQ(std::string_view(entry->text), c.text) << c.line;
        EXPECT_FLOAT_EQ(entry->number, c.number) << c.line;
        EXPECT_EQ(entry->integer, c.integer) << c.line;
        EXPECT_EQ(entry->value.type, c.type) << c.line;
        // value.number is checked only for numbers. value.object, the interned string without its
        // quotes, is checked only for strings, while text keeps the quotes.
        if (c.type == HoValueType::number) {
            EXPECT_FLOAT_EQ(entry->value.number, c.number) << c.line;
        }
        if (c.type == HoValueType::string) {
            EXPECT_EQ(entry->value.object, intern(c.string)) << c.line;
        }
    }
}

TEST(ConfigurationEntries, CommentsAndEmptyLinesDefineNothing) {
    // A line starting with ';' is a comment, and empty lines, with or without CR, define nothing.
    // In the table above, a leading space makes ';' part of a key instead.
    const auto configuration = parsed("; note=1\n\n;x\r\n\r\n");
    EXPECT_TRUE(configuration->entries().empty());
}

TEST(ConfigurationEntries, TheFirstLineOfAKeyWins) {
    // The key a is defined three times: with LF, with CRLF and as a string. Only the first value,
    // 1, counts, which leaves two entries.
    const auto configuration = parsed("a=1\nb=5\na=2\r\na=\"three\"\n");
    EXPECT_EQ(configuration->entries().size(), 2u);
    EXPECT_EQ(configuration->number(intern("a"), -1), 1.0f);
    EXPECT_EQ(configuration->number(intern("b"), -1), 5.0f);
}

TEST(ConfigurationEntries, LongValuesKeep63CharactersOfTextButTypeTheWholeValue) {
    const std::string words(100, 'w');
    const auto configuration =
        parsed("long=\"" + words + "\"\nnum=1" + std::string(70, '0') + "\n");
    const HoConfigEntry* text = configuration->find(intern("long"));
    ASSERT_NE(text, nullptr);
    // text holds 63 characters, the opening quote and 62 w's, while the string value interns all
    // 100. A 1 followed by 70 zeros clamps to INT32_MAX.
    EXPECT_EQ(std::string(text->text), "\"" + words.substr(0, 62));
    EXPECT_EQ(text->value.object, intern(words));
    EXPECT_EQ(configuration->integer(intern("num"), 0), INT32_MAX);
}

TEST(ConfigurationEntries, KeysMayBeAnyText) {
    // Keys may hold ':', UTF-8 bytes and a trailing space, and the space stays part of the key.
    const auto configuration =
        parsed("template:cellar=hall\n\xC3\xA9t\xC3\xA9=1\nwith space =2\n");
    EXPECT_STREQ(configuration->text(intern("template:cellar"), "?"), "hall");
    EXPECT_EQ(configuration->integer(intern("\xC3\xA9t\xC3\xA9"), 0), 1);
    EXPECT_EQ(configuration->integer(intern("with space "), 0), 2);
}

TEST(ConfigurationEntries, HostileBytesStillGiveEntries) {
    // A megabyte of 9s clamps to FLT_MAX as a number and to INT32_MAX as an integer. The 100000
    // x's have no '=', so they take the empty key, with text cut to 63 characters.
    std::string bytes = "big=" + std::string(1 << 20, '9') + "\n";
    bytes += std::string(100000, 'x') + "\n";
    for (int b = 1; b < 256; ++b) bytes += char(b);
    bytes += "=\"\n";
    const auto configuration = parsed(bytes);
    EXPECT_EQ(configuration->number(intern("big"), 0), FLT_MAX);
    EXPECT_EQ(configuration->integer(intern("big"), 0), INT32_MAX);
    const HoConfigEntry* noKey = configuration->find(intern(""));
    ASSERT_NE(noKey, nullptr);
    EXPECT_EQ(std::string(noKey->text), std::string(63, 'x'));
    // The binary run breaks into three lines at LF and CR: two more without a key
    // (the long line of x keeps the empty key) and one cut at its own "=".
    EXPECT_EQ(configuration->entries().size(), 3u);
}

// ---- Lookups ----

TEST(ConfigurationLookups, MissingKeysGiveTheFallbacks) {
    const auto configuration = parsed("present=3\n");
    HoSymbol* missing = intern("background_volume");
    EXPECT_EQ(configuration->find(missing), nullptr);
    EXPECT_EQ(configuration->number(missing, 0.5f), 0.5f);
    EXPECT_EQ(configuration->integer(missing, 9), 9);
    EXPECT_STREQ(configuration->text(missing, "dflt"), "dflt");
    // The value of a missing key has type none, while number, integer and text return the given
    // fallback.
    EXPECT_EQ(configuration->value(missing).type, HoValueType::none);
    EXPECT_EQ(configuration->value(intern("present")).number, 3.0f);
}

TEST(ConfigurationLookups, FindByNameInternsNothing) {
    const auto configuration = parsed("known=1\n");
    // Finding by plain text must not intern the name, so the symbol count is the same before and
    // after a miss.
    const int32_t before = hoSymbolTable().count();
    EXPECT_EQ(configuration->find("never_seen_key_47113"), nullptr);
    EXPECT_EQ(hoSymbolTable().count(), before);
    ASSERT_NE(configuration->find("known"), nullptr);
}

TEST(ConfigurationLookups, ManyKeysAreAllFound) {
    std::string bytes;
    // Each of the 3000 distinct keys has its own index as its value, so every lookup must land on
    // its own entry.
    for (int i = 0; i < 3000; ++i) bytes += "key_" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const auto configuration = parsed(bytes);
    ASSERT_EQ(configuration->entries().size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(configuration->integer(intern("key_" + std::to_string(i)), -1), i);
    }
}

// ---- Through the cache ----

class ConfigurationFiles : public MediaTest {};

TEST_F(ConfigurationFiles, LoadOnFirstGetAndCountEveryGet) {
    write("data/game.cfg", "global_music_volume=0.8\r\n");
    HoResourceCache cache;
    // The first get reads the file and holds one reference. The CRLF does not reach the value,
    // which reads 0.8.
    HoConfiguration* configuration = cache.getConfiguration("data/game.cfg");
    EXPECT_EQ(configuration->references, 1);
    EXPECT_EQ(configuration->reloadClass(), 1);
    EXPECT_FLOAT_EQ(configuration->number(intern("global_music_volume"), 1), 0.8f);
    // A second get returns the same record and counts another reference.
    EXPECT_EQ(cache.getConfiguration("data/game.cfg"), configuration);
    EXPECT_EQ(configuration->references, 2);
}

TEST_F(ConfigurationFiles, AMissingFileGivesAnEmptyConfiguration) {
    HoResourceCache cache;
    // A missing file gives an empty configuration that is still referenced, never null.
    HoConfiguration* configuration = cache.getConfiguration("data/room/_room.sxcfg");
    EXPECT_TRUE(configuration->entries().empty());
    EXPECT_EQ(configuration->references, 1);
}

TEST_F(ConfigurationFiles, Utf16FilesReadLikeTheirUtf8Equivalent) {
    // The same text is written as UTF-8, as UTF-16 little-endian and as UTF-16 big-endian, each
    // UTF-16 file with a byte-order mark. All three must give the same UTF-8 symbol and number.
    write("a.cfg", "name=\"\xC3\xA9t\xC3\xA9\"\r\nn=4\r\n");
    write("b.cfg", utf16(u"name=\"\u00E9t\u00E9\"\r\nn=4\r\n", false));
    write("c.cfg", utf16(u"name=\"\u00E9t\u00E9\"\r\nn=4\r\n", true));
    HoResourceCache cache;
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"}) {
        const HoConfiguration* configuration = cache.getConfiguration(name);
        EXPECT_EQ(configuration->value(intern("name")).object, intern("\xC3\xA9t\xC3\xA9")) << name;
        EXPECT_EQ(configuration->integer(intern("n"), 0), 4) << name;
    }
}

TEST_F(ConfigurationFiles, UnloadAllAndReloadAllReflectTheCurrentFile) {
    write("data/game.cfg", "speed=1\n");
    HoResourceCache cache;
    HoConfiguration* configuration = cache.getConfiguration("data/game.cfg");
    // unloadAll empties the referenced configuration. reloadAll then reads the file as it is now,
    // so the new speed and key appear.
    cache.unloadAll();
    EXPECT_TRUE(configuration->entries().empty());
    write("data/game.cfg", "speed=2\nextra=\"yes\"\n");
    cache.reloadAll();
    EXPECT_EQ(configuration->integer(intern("speed"), 0), 2);
    EXPECT_NE(configuration->find(intern("extra")), nullptr);
}

TEST_F(ConfigurationFiles, ReleasingTheLastReferenceEmptiesIt) {
    write("x.cfg", "k=1\n");
    HoResourceCache cache;
    HoConfiguration* configuration = cache.getConfiguration("x.cfg");
    // This release drops the only reference and empties the record; a later get reads the file
    // again.
    cache.release(configuration);
    EXPECT_TRUE(configuration->entries().empty());
    EXPECT_EQ(cache.getConfiguration("x.cfg")->integer(intern("k"), 0), 1);
}

// ---- Writing values ----

class ConfigurationWriting : public MediaTest {
protected:
    // The absolute path of the settings file inside this test's work folder.
    std::string path() const { return (work_ / "settings.cfg").string(); }
};

// Only the first line whose key matches is rewritten, and values are always written quoted. An
// appended line uses the file's own line end: LF after LF, and CR after a lone CR. An empty file
// gets CRLF, and a last line without an end gets CRLF before the new line. Comment lines never
// match, but "b" without '=' has the empty key and is replaced. A UTF-8 mark is kept, and UTF-16
// comes back as UTF-8 without a mark. "a b" does not match "a", and an inner quote is written as
// is.
TEST_F(ConfigurationWriting, ReplacesTheFirstDefinitionOrAppends) {
    const struct {
        std::string before;
        std::string key;
        std::string value;
        std::string after;
    } cases[] = {
        {"a=1\r\nb=2\r\n", "b", "new", "a=1\r\nb=\"new\"\r\n"},
        {"b=1\nb=2\n", "b", "x", "b=\"x\"\nb=2\n"},
        {"a=1\n", "c", "3", "a=1\nc=\"3\"\n"},
        {"a=1", "c", "3", "a=1\r\nc=\"3\"\r\n"},
        {"a=1\r", "c", "3", "a=1\rc=\"3\"\r"},
        {"", "k", "v", "k=\"v\"\r\n"},
        {";b=1\nb\n", "", "e", ";b=1\n=\"e\"\n"},
        {"\xEF\xBB\xBFk=1\n", "k", "2", "\xEF\xBB\xBFk=\"2\"\n"},
        {utf16(u"k=1\r\n", false), "k", "2", "k=\"2\"\r\n"},
        {"a b=1\na=2\n", "a", "q\"uote", "a b=1\na=\"q\"uote\"\n"},
    };
    for (const auto& c : cases) {
        writeBytes(path(), c.before);
        ASSERT_TRUE(writeConfigValue(path(), c.key, c.value)) << c.before;
        EXPECT_EQ(readBytes(path()), c.after) << c.before;
    }
}

TEST_F(ConfigurationWriting, CreatesAMissingFileAndReadsBackAsAString) {
    // The first write creates the missing file. Writing player again replaces its line rather than
    // adding one.
    ASSERT_TRUE(writeConfigValue(path(), "player", "Ada Lovelace"));
    ASSERT_TRUE(writeConfigValue(path(), "level", "3"));
    ASSERT_TRUE(writeConfigValue(path(), "player", "Grace"));
    const auto configuration = parsed(readBytes(path()));
    EXPECT_EQ(configuration->value(intern("player")).object, intern("Grace"));
    // Values are written in quotes, so 3 reads back as the string "3", not as a number.
    EXPECT_EQ(configuration->value(intern("level")).object, intern("3"));
    EXPECT_EQ(configuration->entries().size(), 2u);
}

TEST_F(ConfigurationWriting, RefusesKeysAndValuesThatCannotBeReadBack) {
    writeBytes(path(), "keep=1\n");
    const struct {
        std::string_view key, value;
    } refused[] = {
        {"a=b", "1"},  {";c", "1"},  {"a\nb", "1"},     {"a\rb", "1"},
        {"k", "x\ny"}, {"k", "x\r"}, {std::string_view("a\0", 2), "1"},
    };
    // Each refused key or value would read back differently: '=' or a leading ';' in the key, a
    // zero byte in the key, or CR or LF in either. The file must stay untouched.
    for (const auto& c : refused) {
        EXPECT_FALSE(writeConfigValue(path(), c.key, c.value)) << c.key << "/" << c.value;
    }
    EXPECT_EQ(readBytes(path()), "keep=1\n");
    // A write into a folder that does not exist fails rather than creating it.
    EXPECT_FALSE(writeConfigValue((work_ / "no/such/folder/x.cfg").string(), "k", "v"));
}

TEST_F(ConfigurationWriting, AFailedWriteLeavesTheOldFileWhole) {
    writeBytes(path(), "keep=1\n");
    // The injected fault makes the final rename fail. It is cleared at once so that later tests
    // write normally, and the file must still hold its old line.
    platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kRenameFails);
    EXPECT_FALSE(writeConfigValue(path(), "keep", "2"));
    platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone);
    EXPECT_EQ(readBytes(path()), "keep=1\n");
}

}  // namespace
}  // namespace media_test
