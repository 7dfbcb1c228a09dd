// The resource cache: one record per name and kind, reference counts with deferred
// and sliced loading, atlas pages, particle textures, reloads on activation, the
// flags taken from names, and shutdown.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/config_file.h"
#include "media/media_test_support.h"
#include "media/resource_cache.h"

namespace media_test {
namespace {

// Each test gets its own cache in a fresh work folder, so records and counts start from empty.
class ResourceCache : public MediaTest {
protected:
    // Writes a 1×1 DDS image (magic, 124-byte header, one 32-bit pixel) that a
    // texture's load decodes.
    std::string image(const std::string& name) {
        // The explicit length 4 keeps the pixel's zero bytes. Offsets count from the start of the
        // file, so file[12] is byte 8 of the header after the four-byte magic.
        std::string file = "DDS " + std::string(124, '\0') + std::string("\xFF\0\0\xFF", 4);
        file[12] = file[16] = 1;  // height, width
        file[88] = 32;            // bits per pixel
        write(name, file);
        return name;
    }

    HoResourceCache cache;
};

// ---- Records ----

TEST_F(ResourceCache, TheSameNameGivesTheSameRecordAndKindsAreSeparate) {
    HoTexture* texture = cache.getTexture("data/a.dds", false, false);
    EXPECT_EQ(cache.getTexture("data/a.dds", false, false), texture);
    // Lookup is case-sensitive, so data/A.dds is not the record got as data/a.dds.
    EXPECT_EQ(cache.findTexture("data/a.dds"), texture);
    EXPECT_EQ(cache.findTexture("data/A.dds"), nullptr);
    // A sound under the same name is a separate record, so each kind counts one.
    HoSoundFile* sound = cache.getSound("data/a.dds");
    EXPECT_NE(static_cast<HoResource*>(sound), static_cast<HoResource*>(texture));
    EXPECT_EQ(cache.count(HoResourceKind::texture), 1);
    EXPECT_EQ(cache.count(HoResourceKind::sound), 1);
    EXPECT_STREQ(texture->name, "data/a.dds");
    EXPECT_EQ(texture->owner, &cache);
    EXPECT_EQ(texture->kind, HoResourceKind::texture);
    EXPECT_EQ(sound->kind, HoResourceKind::sound);
}

TEST_F(ResourceCache, RecordsFormOneCreationOrderListAndNeverMove) {
    std::vector<HoResource*> made;
    // There are 2500 textures, with a video after t0, t500, t1000, t1500 and t2000. The list must
    // match creation order, and pointers taken early must still be the listed records after all
    // later ones are added.
    for (int i = 0; i < 2500; ++i) {
        made.push_back(cache.getTexture("t" + std::to_string(i), false, false));
        if (i % 500 == 0) made.push_back(cache.getVideo("v" + std::to_string(i)));
    }
    std::vector<HoResource*> listed;
    for (HoResource* r = cache.first(); r != nullptr; r = r->next) listed.push_back(r);
    EXPECT_EQ(listed, made);
    // t1234 sits at index 1237 because videos v0, v500 and v1000 were made before it.
    EXPECT_EQ(cache.findTexture("t1234"), made[1234 + 3]);
}

TEST_F(ResourceCache, GetsThatAcquireAndGetsThatDoNot) {
    write("p.particles", "E 5\n");
    write("c.cfg", "k=1\n");
    // A texture is acquired only when the first flag is true; sound and video gets never acquire.
    EXPECT_EQ(cache.getTexture("t", false, true)->references, 0);
    EXPECT_EQ(cache.getTexture("t", true, true)->references, 1);
    EXPECT_EQ(cache.getSound("s")->references, 0);
    EXPECT_EQ(cache.getVideo("v.ogv")->references, 0);
    cache.getParticleSystem("p.particles");
    // Particle systems and configurations are acquired on every get, so two gets give 2
    // references, and the first get loads them.
    EXPECT_EQ(cache.getParticleSystem("p.particles")->references, 2);
    EXPECT_TRUE(cache.getParticleSystem("p.particles")->loaded);
    cache.getConfiguration("c.cfg");
    EXPECT_EQ(cache.getConfiguration("c.cfg")->references, 2);
}

TEST_F(ResourceCache, ReloadClassesByKind) {
    // Particle systems and configurations have reload class 1; textures, sounds and videos have
    // class 0.
    EXPECT_EQ(cache.getTexture("t", false, false)->reloadClass(), 0);
    EXPECT_EQ(cache.getParticleSystem("p")->reloadClass(), 1);
    EXPECT_EQ(cache.getSound("s")->reloadClass(), 0);
    EXPECT_EQ(cache.getVideo("v")->reloadClass(), 0);
    EXPECT_EQ(cache.getConfiguration("c")->reloadClass(), 1);
}

TEST_F(ResourceCache, NamesAreCutAtAZeroByte) {
    // The name is 10 bytes with a zero after a.dds. The record keeps only a.dds, so a plain lookup
    // finds the same record.
    HoTexture* texture = cache.getTexture(std::string_view("a.dds\0junk", 10), false, false);
    EXPECT_STREQ(texture->name, "a.dds");
    EXPECT_EQ(cache.getTexture("a.dds", false, false), texture);
}

// ---- Flags from names ----

TEST_F(ResourceCache, VideoFlagsComeFromTheLastPathPart) {
    // Traced cases: _loop counts only as a whole part of the file name. So fire_looping is not
    // looping, x_loopy_loop is, and the folder a_loop_dir does not count. _va marks alpha as in
    // fire_loop_va and smoke_va_2, and a bare _va sets neither flag.
    const struct {
        const char* name;
        bool looping, alpha;
    } cases[] = {
        {"data/s/fire_loop.ogv", true, false},
        {"data/s/fire_looping.ogv", false, false},
        {"data/s/fire_loop_va.ogv", true, true},
        {"data/s/smoke_va_2.ogv", false, true},
        {"data/a_loop_dir/intro.ogv", false, false},
        {"data/s/x_loopy_loop.ogv", true, false},
        {"data/s/_va", false, false},
    };
    for (const auto& c : cases) {
        HoVideo* video = cache.getVideo(c.name);
        EXPECT_EQ(video->looping, c.looping) << c.name;
        EXPECT_EQ(video->alphaVideo, c.alpha) << c.name;
    }
}

TEST_F(ResourceCache, SoundClassesComeFromTheNamePrefix) {
    // The prefixes m_, amb_ and vo_ are read from the file name alone, so the folder m_folder does
    // not make click.ogg music. Fade and ownVolume start at 1 for every sound.
    const struct {
        const char* name;
        bool music, ambient, voice;
    } cases[] = {
        {"data/s/_sounds/m_theme.ogg", true, false, false},
        {"data/s/_sounds/amb_wind.ogg", false, true, false},
        {"vo_hello", false, false, true},
        {"data/m_folder/_sounds/click.ogg", false, false, false},
    };
    for (const auto& c : cases) {
        HoSoundFile* sound = cache.getSound(c.name);
        EXPECT_EQ(sound->isMusic, c.music) << c.name;
        EXPECT_EQ(sound->isAmbient, c.ambient) << c.name;
        EXPECT_EQ(sound->isVoice, c.voice) << c.name;
        EXPECT_EQ(sound->fade, 1.0f);
        EXPECT_EQ(sound->ownVolume, 1.0f);
    }
}

// ---- Loading and reference counts ----

TEST_F(ResourceCache, LoadingNeedsAnExistingFile) {
    // A real Ogg file from the test data, so that acquiring the sound can load it.
    write("data/snd/_sounds/m_theme.ogg", readBytes(fs::path(LUMINDRA_TEST_DATA) / "sound/music.ogg"));
    write("data/s/fire_loop.ogv", "ogv");
    write("data/folder/inner.txt", "x");
    EXPECT_NE(cache.getTexture(image("data/i.dds"), true, true)->texture, nullptr);
    // A missing file and a folder both leave the texture unloaded.
    EXPECT_EQ(cache.getTexture("data/missing.png", true, true)->texture, nullptr);
    EXPECT_EQ(cache.getTexture("data/folder", true, true)->texture, nullptr);
    HoSoundFile* sound = cache.getSound("data/snd/_sounds/m_theme.ogg");
    cache.acquire(sound, true);
    EXPECT_TRUE(sound->isLoaded());
    HoVideo* video = cache.getVideo("data/s/fire_loop.ogv");
    // Acquiring a video starts it, and releasing its one reference stops it.
    cache.acquire(video, true);
    EXPECT_TRUE(video->playing);
    cache.release(video);
    EXPECT_FALSE(video->playing);
    // A particle system without a file is still got, but it is not loaded.
    EXPECT_FALSE(cache.getParticleSystem("data/none.particles")->loaded);
}

TEST_F(ResourceCache, DeferredAcquiresWaitForThePendingWalk) {
    cache.setDeferLoading(true);
    // With deferred loading the second flag decides: false leaves the texture pending, and true
    // loads it now anyway.
    HoTexture* later = cache.getTexture(image("later.dds"), true, false);
    HoTexture* now = cache.getTexture(image("now.dds"), true, true);
    EXPECT_TRUE(later->isLoadPending());
    EXPECT_EQ(later->texture, nullptr);
    EXPECT_NE(now->texture, nullptr);
    EXPECT_FALSE(now->isLoadPending());
    cache.loadPending();
    EXPECT_NE(later->texture, nullptr);
    EXPECT_FALSE(later->isLoadPending());
    EXPECT_EQ(later->reloadClass(), 0);
}

// 40 pending textures have non-pending sounds between them. Each slice loads 16 pending records,
// and the walk keeps its place between calls: 16, then 32, then the last 8, when it returns true
// for the end.
TEST_F(ResourceCache, PendingLoadsRunInSlicesOfSixteen) {
    cache.setDeferLoading(true);
    std::vector<HoTexture*> textures;
    for (int i = 0; i < 40; ++i) {
        textures.push_back(cache.getTexture(image("t" + std::to_string(i) + ".dds"), true, false));
        if (i % 3 == 0) cache.getSound("not pending " + std::to_string(i));
    }
    const auto loaded = [&] {
        int n = 0;
        for (HoTexture* t : textures) n += t->texture != nullptr ? 1 : 0;
        return n;
    };
    HoPendingWalk walk;
    EXPECT_FALSE(cache.loadPendingSlice(&walk));
    EXPECT_EQ(loaded(), 16);
    EXPECT_FALSE(cache.loadPendingSlice(&walk));
    EXPECT_EQ(loaded(), 32);
    EXPECT_TRUE(cache.loadPendingSlice(&walk));
    EXPECT_EQ(loaded(), 40);
    // A record made after the walk ended is found by the next slice.
    HoTexture* late = cache.getTexture(image("late.dds"), true, false);
    EXPECT_TRUE(cache.loadPendingSlice(&walk));
    EXPECT_NE(late->texture, nullptr);
}

TEST_F(ResourceCache, ReleaseBelowZeroUnloadsAndTheNextAcquireLoads) {
    // Got without acquiring and loaded directly, the texture is at zero references. A release
    // takes it to -1 and unloads it, and the acquire back to 0 loads it again.
    HoTexture* texture = cache.getTexture(image("t.dds"), false, false);
    ASSERT_TRUE(texture->load());
    cache.release(texture);
    EXPECT_EQ(texture->references, -1);
    EXPECT_EQ(texture->texture, nullptr);
    cache.acquire(texture, true);
    EXPECT_EQ(texture->references, 0);
    EXPECT_NE(texture->texture, nullptr);
}

TEST_F(ResourceCache, OnlyTheFirstAcquireLoadsAndTheLastReleaseUnloads) {
    // Both flags give 1 reference, and acquire makes 2. The first release leaves the texture
    // loaded; only the drop to 0 unloads it.
    HoTexture* texture = cache.getTexture(image("t.dds"), true, true);
    cache.acquire(texture, true);
    cache.release(texture);
    EXPECT_NE(texture->texture, nullptr);
    cache.release(texture);
    EXPECT_EQ(texture->texture, nullptr);
    EXPECT_EQ(texture->references, 0);
}

// ---- Atlas pages and particle textures ----

TEST_F(ResourceCache, SubImagesForwardTheirReferencesToTheirPage) {
    HoTexture* page = cache.getTexture(image("F/_S_02.dds"), false, false);
    HoTexture* a = cache.getTexture("F/a.dds", false, false);
    HoTexture* b = cache.getTexture("F/b.dds", false, false);
    // Both sub-images point at one page. Acquiring them raises the page to 2 references and loads
    // it, while the sub-images themselves hold no texture.
    a->atlasPage = b->atlasPage = page;
    cache.acquire(a, true);
    cache.acquire(b, true);
    EXPECT_EQ(page->references, 2);
    EXPECT_NE(page->texture, nullptr);
    EXPECT_EQ(a->texture, nullptr);
    cache.release(a);
    EXPECT_NE(page->texture, nullptr);
    // The page unloads only when the second sub-image lets go and its count is back at 0.
    cache.release(b);
    EXPECT_EQ(page->texture, nullptr);
    EXPECT_EQ(page->references, 0);
}

TEST_F(ResourceCache, ACycleOfAtlasPagesEndsItsWalk) {
    HoTexture* a = cache.getTexture("a.dds", false, false);
    HoTexture* b = cache.getTexture("b.dds", false, false);
    a->atlasPage = b;
    b->atlasPage = a;
    // a and b are each other's page, and self is its own. Acquire and release must return, and the
    // bound of 16 checks that each walk stops rather than circling.
    cache.acquire(a, true);
    cache.release(a);
    cache.release(a);
    HoTexture* self = cache.getTexture("self.dds", false, false);
    self->atlasPage = self;
    cache.acquire(self, true);
    cache.release(self);
    cache.release(self);
    for (const HoTexture* texture : {a, b, self}) {
        EXPECT_LE(std::abs(texture->references), 16) << texture->name;
    }
}

TEST_F(ResourceCache, AParticleSystemAcquiresAndReleasesItsTexturesEveryTime) {
    write("p.particles", "E 5\n");
    HoParticleSystem* system = cache.getParticleSystem("p.particles");
    HoTexture* image = cache.getTexture("spark.dds", false, false);
    HoTexture* second = cache.getTexture("glow.dds", false, false);
    // The textures are set by hand. Each acquire of the system acquires both textures again, so
    // two acquires give each texture 2 references.
    system->image = image;
    system->secondImage = second;
    cache.setDeferLoading(true);
    cache.acquire(system, true);  // the textures are acquired without loading at once
    EXPECT_EQ(image->references, 1);
    EXPECT_TRUE(image->isLoadPending());
    cache.acquire(system, true);
    EXPECT_EQ(second->references, 2);
    cache.release(system);
    cache.release(system);
    EXPECT_EQ(image->references, 0);
    EXPECT_EQ(second->references, 0);
    // The get counted one reference, and two acquires and two releases cancel. That leaves 1 on
    // the system, with both textures back at 0.
    EXPECT_EQ(system->references, 1);
}

// ---- Activation and shutdown ----

TEST_F(ResourceCache, UnloadAllAndReloadAllTouchOnlyReferencedReloadableRecords) {
    write("p.particles", "E 5\n");
    HoTexture* texture = cache.getTexture(image("t.dds"), true, true);
    HoParticleSystem* system = cache.getParticleSystem("p.particles");
    HoConfiguration* used = cache.getConfiguration(("used.cfg"));
    HoConfiguration* idle = cache.getConfiguration("idle.cfg");
    // idle drops to zero references. Both files are written after the gets, so both records start
    // empty.
    cache.release(idle);
    write("used.cfg", "k=1\n");
    write("idle.cfg", "k=1\n");
    // Only referenced records of reload class 1 are unloaded and reloaded. The texture keeps its
    // data, used picks up k=1, and idle stays empty.
    cache.unloadAll();
    EXPECT_NE(texture->texture, nullptr);
    EXPECT_TRUE(system->loaded);  // a particle system keeps its values
    cache.reloadAll();
    EXPECT_EQ(used->integer(intern("k"), 0), 1);
    EXPECT_TRUE(idle->entries().empty());
}

// The cache is held in a unique_ptr, so the test body can destroy it at a chosen point.
class ResourceCacheShutdown : public MediaTest {};

// The sanitizer build checks that every record and every entry block is freed.
TEST_F(ResourceCacheShutdown, DestroysRecordsOfEveryKindWithTheirData) {
    write("c.cfg", "a=1\nb=\"two\"\n");
    auto cache = std::make_unique<HoResourceCache>();
    for (int i = 0; i < 250; ++i) {
        const std::string n = std::to_string(i);
        cache->getTexture("t" + n, true, true);
        cache->getParticleSystem("p" + n);
        cache->getSound("s" + n);
        cache->getVideo("v" + n + "_loop.ogv");
        // Every odd i gets c.cfg, one shared record. Even i gets c0, c2 up to c248, 125 names, so
        // there are 126 configurations.
        cache->getConfiguration(i % 2 ? "c.cfg" : "c" + n);
    }
    EXPECT_EQ(cache->count(HoResourceKind::configuration), 126);
    // Destroying the cache must free every record of all five kinds along with its loaded data.
    cache.reset();
}

}  // namespace
}  // namespace media_test
