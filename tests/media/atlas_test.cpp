// Pictures without a renderer: atlas lists, file sizes, picture sizes, and loading and
// drawing as the headless game and the tools do them.
#include <string>
#include <vector>

#include "engine/image_test_support.h"
#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ktexture.h"
#include "media/media_test_support.h"
#include "media/resource_cache.h"
#include "media/texture.h"

namespace media_test {
namespace {

// Every test here runs in its own fresh work folder and expects no renderer, so a load keeps only
// the image size and drawing leaves the batch empty.
class Pictures : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Asserting in SetUp ends the test before its body when a renderer is ready, because
        // expectations such as textureId -1 and an empty batch hold only without one.
        ASSERT_FALSE(rendererReady());
    }

    HoResourceCache cache;
};

// ---- Atlas lists ----

struct AtlasImage {
    // The full name of the sub-image record, and the name of the page record that its atlasPage
    // must point at.
    const char* name;
    const char* page;
    float x, y, width, height;
};

struct AtlasCase {
    const char* title;
    const char* list;  // the contents of F/_S.atlas
    // A page name joins the folder, the scene and the page number padded to two digits. Page 2 of
    // scene S in F is F/_S_02.dds, and page -1 is F/_S_-01.dds.
    std::vector<const char*> pages;
    std::vector<AtlasImage> images;
};

// Traced cases: "07abc" reads as page 7, and "3x" and "1e5" read as 3 and 1, so digits stop at the
// first other character. "page" gives page 0. A -1 line with no earlier page registers neither a
// page nor an image.
const AtlasCase kAtlasCases[] = {
    {"two images on one page",
     "2 a.dds 10 20 30 40\n2 b.dds 0 0 8 8\n",
     {"F/_S_02.dds"},
     {{"F/a.dds", "F/_S_02.dds", 10, 20, 30, 40}, {"F/b.dds", "F/_S_02.dds", 0, 0, 8, 8}}},
    {"a page seen again is the same record",
     "0 a.dds 1 1 1 1\n1 b.dds 2 2 2 2\n0 c.dds 3 3 3 3\n",
     {"F/_S_00.dds", "F/_S_01.dds"},
     {{"F/a.dds", "F/_S_00.dds", 1, 1, 1, 1},
      {"F/b.dds", "F/_S_01.dds", 2, 2, 2, 2},
      {"F/c.dds", "F/_S_00.dds", 3, 3, 3, 3}}},
    {"page -1 after another page",
     "0 a.dds\n-1 x.dds 1 2 3 4\n",
     {"F/_S_00.dds", "F/_S_-01.dds"},
     {{"F/a.dds", "F/_S_00.dds", 0, 0, 0, 0}, {"F/x.dds", "F/_S_-01.dds", 1, 2, 3, 4}}},
    {"page -1 first is no page", "-1 x.dds 1 2 3 4\n", {}, {}},
    {"numbers stop at the first missing token",
     "0 x.dds 5\n",
     {"F/_S_00.dds"},
     {{"F/x.dds", "F/_S_00.dds", 5, 0, 0, 0}}},
    {"a later line overrides page and the numbers it gives",
     "0 x.dds 1 2 3 4\n1 x.dds 9\n",
     {"F/_S_00.dds", "F/_S_01.dds"},
     {{"F/x.dds", "F/_S_01.dds", 9, 2, 3, 4}}},
    {"a page alone", "12\n", {"F/_S_12.dds"}, {}},
    {"blank lines, loose numbers and line ends",
     "\r\n \t\n07abc q.dds 1.5 -2.25 3x 1e5\r\npage r.dds\r",
     {"F/_S_07.dds", "F/_S_00.dds"},
     {{"F/q.dds", "F/_S_07.dds", 1.5f, -2.25f, 3, 1}, {"F/r.dds", "F/_S_00.dds", 0, 0, 0, 0}}},
};

TEST_F(Pictures, AtlasListsRegisterPagesAndSubImages) {
    for (const AtlasCase& c : kAtlasCases) {
        SCOPED_TRACE(c.title);
        // Each case overwrites the same list and reads it into a new cache, so earlier cases leave
        // no records behind.
        write("F/_S.atlas", c.list);
        HoResourceCache atlases;
        const HoAtlasScene scenes[] = {{"F", "S"}};
        readAtlases(atlases, scenes);
        // There is one record per distinct name. In the override case x.dds is listed twice but
        // counts once: 2 pages plus 1 image give 3.
        EXPECT_EQ(atlases.count(HoResourceKind::texture),
                  int32_t(c.pages.size() + c.images.size()));
        for (const char* page : c.pages) {
            const HoTexture* texture = atlases.findTexture(page);
            ASSERT_NE(texture, nullptr) << page;
            // A page is marked by a null atlasPage. A sub-image points at the very page record,
            // which is compared by address.
            EXPECT_EQ(texture->atlasPage, nullptr) << page;
        }
        for (const AtlasImage& image : c.images) {
            const HoTexture* texture = atlases.findTexture(image.name);
            ASSERT_NE(texture, nullptr) << image.name;
            EXPECT_EQ(texture->atlasPage, atlases.findTexture(image.page)) << image.name;
            EXPECT_EQ(texture->atlasX, image.x) << image.name;
            EXPECT_EQ(texture->atlasY, image.y) << image.name;
            EXPECT_EQ(texture->atlasWidth, image.width) << image.name;
            EXPECT_EQ(texture->atlasHeight, image.height) << image.name;
        }
        // Reading lists neither acquires nor loads, so every record stays at zero references with
        // no texture. The cast holds because these lists create only texture records, as the count
        // above shows.
        for (const HoResource* record = atlases.first(); record; record = record->next) {
            EXPECT_EQ(record->references, 0) << record->name;
            EXPECT_EQ(static_cast<const HoTexture*>(record)->texture, nullptr) << record->name;
        }
    }
}

// Scenes are read in the listed order, and F/missing has no list, so it is skipped. F/C is read
// last, so its shared.dds line moves the image to page 4 and x to 5, while y keeps 2 from F/A.
// F/_A_00, F/_C_04, G/_B_00, shared and own make 5 records.
TEST_F(Pictures, ScenesAreReadInListOrderAndMissingListsAreSkipped) {
    write("F/_A.atlas", "0 shared.dds 1 2 3 4\n");
    write("F/_C.atlas", "4 shared.dds 5\n");
    write("G/_B.atlas", "0 own.dds 1 1 1 1\n");
    const HoAtlasScene scenes[] = {{"F", "A"}, {"F", "missing"}, {"G", "B"}, {"F", "C"}};
    readAtlases(cache, scenes);
    const HoTexture* shared = cache.findTexture("F/shared.dds");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->atlasPage, cache.findTexture("F/_C_04.dds"));
    EXPECT_EQ(shared->atlasX, 5.0f);
    EXPECT_EQ(shared->atlasY, 2.0f);
    EXPECT_NE(cache.findTexture("G/own.dds"), nullptr);
    EXPECT_EQ(cache.findTexture("G/_B_00.dds"), cache.findTexture("G/own.dds")->atlasPage);
    EXPECT_EQ(cache.count(HoResourceKind::texture), 5);
}

// ---- Sizes ----

TEST_F(Pictures, FileSizeIsZeroForMissingFilesAndFolders) {
    // Of a five-byte file, an empty file, a missing name and a folder, only the first has a
    // nonzero size; a folder is not sized like a file.
    write("data/five.dds", "12345");
    write("data/empty.dds", "");
    write("data/folder/inner.dds", "x");
    const struct {
        const char* name;
        int64_t size;
    } cases[] = {
        {"data/five.dds", 5}, {"data/empty.dds", 0}, {"data/missing.dds", 0}, {"data/folder", 0}};
    for (const auto& c : cases) EXPECT_EQ(textureFileSize(c.name), c.size) << c.name;
}

TEST_F(Pictures, LoadingWithoutARendererKeepsOnlyTheImageSize) {
    // ImageMagick draws a 100x30 red PNG into the work folder, which is the data path, so the
    // cache finds it by its bare name.
    ASSERT_TRUE(imagetest::magick("-size 100x30 xc:red '" + (work_ / "wide.png").string() + "'"));
    write("garbage.png", "not a picture");
    // With both flags true the get acquires and loads at once. Without a renderer the texture
    // object exists, but textureId stays -1 while imageWidth keeps the decoded width.
    HoTexture* wide = cache.getTexture("wide.png", true, true);
    ASSERT_NE(wide->texture, nullptr);
    EXPECT_EQ(wide->texture->textureId, -1);
    EXPECT_EQ(wide->texture->imageWidth, 100u);
    const HoTextureSize size = textureSize(wide);
    EXPECT_EQ(size.width, 100.0f);
    EXPECT_EQ(size.height, 30.0f);
    for (const char* name : {"missing.png", "garbage.png"}) {
        // With both flags false nothing is acquired, so load() is called directly. A missing file
        // and bytes that are not an image both fail, leaving no texture and a zero size.
        HoTexture* failed = cache.getTexture(name, false, false);
        EXPECT_FALSE(failed->load()) << name;
        EXPECT_EQ(failed->texture, nullptr) << name;
        EXPECT_EQ(textureSize(failed).width, 0.0f) << name;
    }
    // The one reference from getTexture is the last, so release unloads it, while the record and
    // its name stay.
    cache.release(wide);
    EXPECT_EQ(wide->texture, nullptr);
    EXPECT_EQ(textureSize(wide).height, 0.0f);
    EXPECT_STREQ(wide->name, "wide.png");
}

TEST_F(Pictures, ASubImageReportsItsAtlasSizeAndIsNeverLoaded) {
    ASSERT_TRUE(imagetest::magick("-size 64x64 xc:red '" + (work_ / "page.png").string() + "'"));
    HoTexture* page = cache.getTexture("page.png", false, false);
    HoTexture* image = cache.getTexture("image.png", false, false);
    // Setting atlasPage makes this a sub-image. Its size comes from atlasWidth and atlasHeight, 12
    // by 7, not from the 64 by 64 page, and load refuses it.
    image->atlasPage = page;
    image->atlasWidth = 12;
    image->atlasHeight = 7;
    EXPECT_EQ(textureSize(image).width, 12.0f);
    EXPECT_EQ(textureSize(image).height, 7.0f);
    EXPECT_FALSE(image->load());
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_EQ(textureSize(nullptr).width, 0.0f);
}

// ---- Drawing ----

// Without a renderer nothing reaches the batch, and nothing touches GL.
TEST_F(Pictures, DrawingWithoutARendererAddsNothing) {
    ASSERT_TRUE(imagetest::magick("-size 8x8 xc:red '" + (work_ / "red.png").string() + "'"));
    HoTexture* red = cache.getTexture("red.png", true, true);
    ASSERT_NE(red->texture, nullptr);
    KBatch batch;
    batch.setCapacity(64);
    const KPoint corners[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    // A direct draw, a stretched draw and a draw of a null texture; none may begin the batch or
    // set its current texture.
    drawTexture(batch, red, K_BLEND_MODE_NORMAL, {0, 0, 8, 8}, {1, 1, 1, 1}, corners);
    drawTextureStretched(batch, red, 0, 0, 16, 16, 1);
    drawTexture(batch, nullptr, K_BLEND_MODE_NORMAL, {0, 0, 8, 8}, {1, 1, 1, 1}, corners);
    EXPECT_FALSE(batch.begun);
    EXPECT_EQ(batch.count, 0);
    EXPECT_EQ(batch.current.texture, nullptr);
}

}  // namespace
}  // namespace media_test
