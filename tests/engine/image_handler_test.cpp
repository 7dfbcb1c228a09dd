// Choosing an image handler by the file name's extension, and the handler table.
#include <gtest/gtest.h>

#include "engine/image_handler.h"

namespace {

struct NameCase {
    const char* fileName;
    int32_t index;
};

TEST(ImageHandlerChoice, ByExtensionIgnoringCase) {
    // -1 means no handler; the choice depends only on the text after the last dot, compared
    // without regard to case.
    const NameCase cases[] = {
        {"a.bmp", K_IMAGE_BMP},
        {"scenes/room.jpg", K_IMAGE_JPG},
        {"x.tga", K_IMAGE_TGA},
        {"x.png", K_IMAGE_PNG},
        {"x.gif", K_IMAGE_GIF},
        {"x.dds", K_IMAGE_DDS},
        {"LOGO.PNG", K_IMAGE_PNG},
        {"photo.JpG", K_IMAGE_JPG},
        {"data/room.ogv.dds", K_IMAGE_DDS},  // only the text after the last dot counts
        {".gif", K_IMAGE_GIF},
        {"photo.jpeg", -1},
        {"noextension", -1},
        {"folder.png/file", -1},
        {"x.png.txt", -1},
        {"x.", -1},
        {"", -1},
    };
    for (const NameCase& c : cases) {
        // The file name is printed with a failure to show which case broke.
        EXPECT_EQ(chooseImageHandler(c.fileName), c.index) << c.fileName;
    }
}

TEST(ImageHandlerChoice, TableHoldsOneHandlerPerFormat) {
    // Each format index must give its handler's single shared instance, compared by address.
    EXPECT_EQ(imageHandler(K_IMAGE_BMP), &bmpImageHandler());
    EXPECT_EQ(imageHandler(K_IMAGE_JPG), &jpgImageHandler());
    EXPECT_EQ(imageHandler(K_IMAGE_TGA), &tgaImageHandler());
    EXPECT_EQ(imageHandler(K_IMAGE_PNG), &pngImageHandler());
    EXPECT_EQ(imageHandler(K_IMAGE_GIF), &gifImageHandler());
    EXPECT_EQ(imageHandler(K_IMAGE_DDS), &ddsImageHandler());
    // Both -1, the value chooseImageHandler gives for an unknown name, and K_IMAGE_FORMATS must
    // yield no handler.
    EXPECT_EQ(imageHandler(-1), nullptr);
    EXPECT_EQ(imageHandler(K_IMAGE_FORMATS), nullptr);
}

}  // namespace
