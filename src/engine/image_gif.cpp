// The GIF image handler: the first image of a file, LZW-decoded onto its canvas.
//
// The canvas is the logical screen, grown to hold the image rectangle, and is
// filled with the background colour before the image is decoded into its
// rectangle; transparency is not applied. Every colour lookup goes through a
// palette of 256 words in which entries past the file's colour table are opaque
// black, so no index of a hostile file reads outside the table.
//
// The LZW table is flat: each code keeps its prefix code, the colour of its last
// and of its first pixel and its length. Because the length is known, a string
// that fits in the rest of the current row is written straight into the row from
// its end backwards; only a string that crosses a row end is unwound on a stack
// first. Table codes always refer to earlier codes, so no string is longer than
// the table and the stack (4096 entries) cannot overflow on any input; the check
// stays as a guard.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/image_handler.h"
#include "engine/ksystem.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kMaxCodes = 4096;  // 12-bit codes
constexpr uint32_t kStackSize = 4096;
constexpr uint32_t kMaxCodeSize = 11;  // a larger size leaves no room for table codes

// Walks the bytes of the file; every read is checked against the end.
struct ByteReader {
    std::span<const uint8_t> data;
    size_t pos = 0;

    bool has(size_t count) const { return data.size() - pos >= count; }
    uint8_t byte() { return data[pos++]; }
    uint32_t word() {  // little-endian 16 bits
        const uint32_t value = data[pos] | uint32_t(data[pos + 1]) << 8;
        pos += 2;
        return value;
    }
    bool skip(size_t count) {
        if (!has(count)) return false;
        pos += count;
        return true;
    }
};

using Palette = std::array<uint32_t, 256>;

// Without any colour table, index i is the grey i.
Palette greyRamp() {
    Palette palette;
    for (uint32_t i = 0; i < 256; ++i) palette[i] = kOpaqueBlack | i << 16 | i << 8 | i;
    return palette;
}

// Reads a colour table of 2^(size+1) R, G, B entries; the rest of the palette is
// opaque black. False when the table is truncated.
bool readColourTable(ByteReader& in, uint32_t sizeBits, Palette* palette) {
    const uint32_t entries = 2u << (sizeBits & 7);
    if (!in.has(size_t(entries) * 3)) return false;
    palette->fill(kOpaqueBlack);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t r = in.byte(), g = in.byte(), b = in.byte();
        (*palette)[i] = kOpaqueBlack | r << 16 | g << 8 | b;
    }
    return true;
}

// Skips data sub-blocks up to and including the empty one that ends them.
bool skipSubBlocks(ByteReader& in) {
    for (;;) {
        if (!in.has(1)) return false;
        const uint8_t length = in.byte();
        if (length == 0) return true;
        if (!in.skip(length)) return false;
    }
}

// Skips the extension whose introducer was just read. A graphic control block
// has a fixed layout (size byte 4, four bytes, terminator) and is skipped whole.
bool skipExtension(ByteReader& in) {
    if (!in.has(1)) return false;
    constexpr uint8_t kGraphicControl = 0xF9;
    if (in.byte() == kGraphicControl) return in.skip(6);
    return skipSubBlocks(in);
}

struct ImageRect {
    uint32_t left, top, width, height;
    bool interlaced;
};

// Moves past extensions to the first image descriptor and reads it. False when
// the file ends, or has no image, or holds a block we do not know.
bool findImage(ByteReader& in, ImageRect* rect, uint32_t* flags) {
    for (;;) {
        if (!in.has(1)) return false;
        const uint8_t introducer = in.byte();
        if (introducer == 0x21) {
            if (!skipExtension(in)) return false;
            continue;
        }
        if (introducer != 0x2C || !in.has(9)) return false;
        rect->left = in.word();
        rect->top = in.word();
        rect->width = in.word();
        rect->height = in.word();
        *flags = in.byte();
        rect->interlaced = (*flags & 0x40) != 0;
        return true;
    }
}

// Joins the image's data sub-blocks into one run of bytes, followed by eight
// zero bytes so the code reader may always load a whole 64-bit word. A stream
// cut short keeps what is there.
std::vector<uint8_t> gatherImageData(ByteReader& in) {
    ByteReader scan = in;
    size_t total = 0;
    while (scan.has(1)) {
        const uint8_t length = scan.byte();
        if (length == 0 || !scan.skip(length)) break;
        total += length;
    }
    std::vector<uint8_t> bytes(total + 8, 0);
    size_t filled = 0;
    while (filled < total) {
        const uint8_t length = in.byte();
        std::memcpy(bytes.data() + filled, in.data.data() + in.pos, length);
        in.pos += length;
        filled += length;
    }
    return bytes;
}

// Where decoded pixels go: the rows of the image rectangle on the canvas, in
// file order (interlaced images in four passes).
class RowCursor {
public:
    RowCursor(uint32_t* canvas, uint32_t canvasWidth, const ImageRect& rect)
        : canvas_(canvas), canvasWidth_(canvasWidth), rect_(rect) {
        row_ = rowStart(0);
    }

    bool full() const { return row_ == nullptr; }
    // Pixels left in the current row; its next pixel is row()[0].
    uint32_t left() const { return rect_.width - x_; }
    uint32_t* row() const { return row_ + x_; }

    void advance(uint32_t count) {
        x_ += count;
        if (x_ == rect_.width) nextRow();
    }

private:
    static constexpr uint32_t kPassStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kPassStep[4] = {8, 8, 4, 2};

    uint32_t* rowStart(uint32_t y) const {
        return canvas_ + (size_t(rect_.top) + y) * canvasWidth_ + rect_.left;
    }

    void nextRow() {
        x_ = 0;
        y_ += rect_.interlaced ? kPassStep[pass_] : 1;
        while (y_ >= rect_.height && rect_.interlaced && pass_ < 3) y_ = kPassStart[++pass_];
        row_ = y_ < rect_.height ? rowStart(y_) : nullptr;
    }

    uint32_t* canvas_;
    uint32_t canvasWidth_;
    ImageRect rect_;
    uint32_t* row_ = nullptr;
    uint32_t x_ = 0;
    uint32_t y_ = 0;
    uint32_t pass_ = 0;
};

// The LZW decoder of one image. Codes are read least significant bit first.
class LzwDecoder {
public:
    LzwDecoder(uint32_t codeSize, const Palette& palette) : codeSize_(codeSize) {
        for (uint32_t code = 0; code < clear(); ++code) {
            colour_[code] = first_[code] = code < 256 ? palette[code] : kOpaqueBlack;
            length_[code] = 1;
        }
        reset();
    }

    // Decodes until the end code, the end of the data or a full image; logs and
    // stops at a bad code.
    void decode(const std::vector<uint8_t>& bytes, RowCursor& out) {
        const uint64_t totalBits = uint64_t(bytes.size() - 8) * 8;
        uint64_t bitPos = 0;
        while (!out.full() && bitPos + width_ <= totalBits) {
            uint64_t window;
            std::memcpy(&window, bytes.data() + (bitPos >> 3), sizeof window);
            const uint32_t code = uint32_t(window >> (bitPos & 7)) & ((1u << width_) - 1);
            bitPos += width_;
            if (code == clear()) {
                reset();
            } else if (code == clear() + 1) {
                return;
            } else if (!step(code, out)) {
                return;
            }
        }
    }

private:
    static constexpr uint32_t kNone = 0xFFFF;

    uint32_t clear() const { return 1u << codeSize_; }

    void reset() {
        width_ = codeSize_ + 1;
        next_ = clear() + 2;
        previous_ = kNone;
    }

    // One data code: its string goes out, and the table learns the previous
    // string followed by this string's first pixel.
    bool step(uint32_t code, RowCursor& out) {
        if (code > next_ || (code == next_ && previous_ == kNone) ||
            (previous_ == kNone && code >= clear())) {
            KSystem::logMessage("GIF: invalid LZW code");
            return false;
        }
        if (code == next_) {
            // The string being defined right now: previous plus its own first pixel.
            add(first_[previous_]);
        } else if (previous_ != kNone && next_ < kMaxCodes) {
            add(first_[code]);
        }
        previous_ = code;
        return emit(code, out);
    }

    void add(uint32_t lastColour) {
        prefix_[next_] = uint16_t(previous_);
        colour_[next_] = lastColour;
        first_[next_] = first_[previous_];
        length_[next_] = uint16_t(length_[previous_] + 1);
        ++next_;
        if (next_ >= (1u << width_) && width_ < 12) ++width_;
    }

    // Writes the string of `code` to the image.
    bool emit(uint32_t code, RowCursor& out) {
        const uint32_t length = length_[code];
        if (length <= out.left()) {
            uint32_t* pixel = out.row() + length - 1;
            for (uint32_t i = 1; i < length; ++i) {
                *pixel-- = colour_[code];
                code = prefix_[code];
            }
            *pixel = colour_[code];
            out.advance(length);
            return true;
        }
        return emitAcrossRows(code, length, out);
    }

    // A string that crosses a row end: unwound on the stack, then laid out.
    bool emitAcrossRows(uint32_t code, uint32_t length, RowCursor& out) {
        if (length > kStackSize) {
            KSystem::logMessage("GIF: stack overflow");
            return false;
        }
        for (uint32_t i = length; i-- > 0;) {
            stack_[i] = colour_[code];
            code = prefix_[code];
        }
        for (uint32_t done = 0; done < length && !out.full();) {
            const uint32_t count = std::min(out.left(), length - done);
            std::memcpy(out.row(), stack_.data() + done, count * sizeof(uint32_t));
            out.advance(count);
            done += count;
        }
        return true;
    }

    uint32_t codeSize_;
    uint32_t width_ = 0;
    uint32_t next_ = 0;
    uint32_t previous_ = kNone;
    std::array<uint16_t, kMaxCodes> prefix_{};
    std::array<uint16_t, kMaxCodes> length_{};
    std::array<uint32_t, kMaxCodes> colour_{};
    std::array<uint32_t, kMaxCodes> first_{};
    std::array<uint32_t, kStackSize> stack_{};
};

// Decodes the image data that follows the image descriptor onto the canvas. A
// bad code size is a bad code: the canvas keeps its background.
void decodeImage(ByteReader& in, const ImageRect& rect, const Palette& palette, uint32_t* canvas,
                 uint32_t canvasWidth) {
    if (rect.width == 0 || rect.height == 0 || !in.has(1)) return;
    const uint32_t codeSize = in.byte();
    if (codeSize == 0 || codeSize > kMaxCodeSize) {
        KSystem::logMessage("GIF: invalid LZW code");
        return;
    }
    const std::vector<uint8_t> bytes = gatherImageData(in);
    RowCursor out(canvas, canvasWidth, rect);
    LzwDecoder(codeSize, palette).decode(bytes, out);
}

class KImageHandlerGif : public KImageHandler {
public:
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        ByteReader in{data};
        if (!in.has(13) || std::memcmp(data.data(), "GIF", 3) != 0) return false;
        in.pos = 6;
        const uint32_t screenWidth = in.word();
        const uint32_t screenHeight = in.word();
        const uint32_t screenFlags = in.byte();
        const uint8_t background = in.byte();
        in.pos += 1;  // aspect ratio
        Palette palette = greyRamp();
        if ((screenFlags & 0x80) && !readColourTable(in, screenFlags, &palette)) return false;
        ImageRect rect;
        uint32_t imageFlags;
        if (!findImage(in, &rect, &imageFlags)) return false;
        if ((imageFlags & 0x80) && !readColourTable(in, imageFlags, &palette)) return false;

        const uint32_t width = std::max(screenWidth, rect.left + rect.width);
        const uint32_t height = std::max(screenHeight, rect.top + rect.height);
        if (!imageFits("GIF", width, height, pixels)) return false;
        *info = KImageInfo{width, height, false, true};
        if (pixels.empty()) return true;

        std::fill_n(pixels.data(), size_t(width) * height, palette[background]);
        decodeImage(in, rect, palette, pixels.data(), width);
        return true;
    }

    bool encode() override {
        KSystem::logMessage("GIF: encoding isn't supported");
        return false;
    }
};

}  // namespace

KImageHandler& gifImageHandler() {
    static KImageHandlerGif handler;
    return handler;
}
