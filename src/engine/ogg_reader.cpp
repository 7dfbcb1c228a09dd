// The Ogg Vorbis reader: libvorbisfile over a memory reader of the file's bytes.
#include "engine/ogg_reader.h"

#include <algorithm>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

// The decoder reads the file through these callbacks: a position in a byte span,
// never moved outside [0, size].
struct MemoryReader {
    // The file's bytes are not copied; position stays within [0, bytes.size()], so the subtraction
    // in readMemory cannot wrap.
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// Returns whole items only: with 10 bytes left, size 4 and count 5 it copies 2 items (8 bytes). A
// zero size returns 0 before it can divide by zero.
size_t readMemory(void* out, size_t size, size_t count, void* source) {
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const size_t items = std::min(count, (reader.bytes.size() - reader.position) / size);
    std::copy_n(reader.bytes.data() + reader.position, items * size, static_cast<uint8_t*>(out));
    reader.position += items * size;
    return items;
}

// SEEK_SET keeps base 0. The target is clamped, so a seek past either end lands on it and still
// reports success.
int seekMemory(void* source, ogg_int64_t offset, int whence) {
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(reader.position);
    if (whence == SEEK_END) base = int64_t(reader.bytes.size());
    const int64_t target = base + offset;
    reader.position = size_t(std::clamp<int64_t>(target, 0, int64_t(reader.bytes.size())));
    return 0;
}

long tellMemory(void* source) { return long(static_cast<MemoryReader*>(source)->position); }

// ov_clear calls this through the callbacks, so a closed reader starts again at 0.
int closeMemory(void* source) {
    static_cast<MemoryReader*>(source)->position = 0;
    return 0;
}

// ov_callbacks lists read, seek, close, tell in that order.
constexpr ov_callbacks kMemoryCallbacks = {readMemory, seekMemory, closeMemory, tellMemory};
// 2-byte words give the 16-bit samples that open puts in the format.
constexpr int32_t kWordBytes = 2;

bool fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

}  // namespace

struct KOggDecoder::State {
    MemoryReader reader;
    OggVorbis_File file{};
    bool open = false;
};

KOggDecoder::KOggDecoder() : state_(std::make_unique<State>()) {}

KOggDecoder::~KOggDecoder() { close(); }

// Closing first clears a previous stream before its OggVorbis_File is reused. The reader lives in
// the heap-held State, so the address handed to the decoder stays valid.
bool KOggDecoder::open(std::span<const uint8_t> file, std::string* error) {
    close();
    state_->reader = MemoryReader{file, 0};
    const int result = ov_open_callbacks(&state_->reader, &state_->file, nullptr, 0, kMemoryCallbacks);
    if (result != 0) return fail(error, "not an Ogg Vorbis stream (" + std::to_string(result) + ")");
    // Set before the channel check so that close() clears the stream it rejects.
    state_->open = true;
    const vorbis_info* info = ov_info(&state_->file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        close();
        return fail(error, "Ogg Vorbis stream of neither 1 nor 2 channels");
    }
    format_ = platform::AudioFormat{info->channels, int32_t(info->rate), 16};
    return true;
}

void KOggDecoder::close() {
    if (state_->open) ov_clear(&state_->file);
    state_->open = false;
}

bool KOggDecoder::isOpen() const { return state_->open; }

double KOggDecoder::duration() const {
    if (!state_->open) return 0;
    const double seconds = ov_time_total(&state_->file, -1);
    return seconds > 0 ? seconds : 0;
}

int32_t KOggDecoder::read(uint8_t* out, int32_t bytes) {
    if (!state_->open) return -1;
    const int32_t block = format_.blockAlign();
    // The request is rounded down to whole frames: with stereo, block 4, 1023 becomes 1020. Less
    // than one frame returns 0.
    bytes = bytes / block * block;
    if (bytes <= 0) return 0;
    int section = 0;
    // 0 asks for little-endian, kWordBytes for 16-bit words, 1 for signed samples. section
    // receives the link the data came from.
    const long got = ov_read(&state_->file, reinterpret_cast<char*>(out), bytes, 0, kWordBytes, 1,
                             &section);
    if (got < 0) return -1;
    const vorbis_info* info = ov_info(&state_->file, section);
    // The link just read must match the format fixed at open.
    if (got > 0 && (info == nullptr || info->channels != format_.channels || info->rate != format_.rate)) {
        return -1;
    }
    return int32_t(got);
}

bool KOggDecoder::seek(double seconds) {
    if (!state_->open) return false;
    // When the duration is unknown (0), every seek goes to the start.
    seconds = std::clamp(seconds, 0.0, duration());
    return ov_time_seek(&state_->file, seconds) == 0;
}

bool KOggDecoder::rewind() { return state_->open && ov_pcm_seek(&state_->file, 0) == 0; }

bool decodeOggFile(std::span<const uint8_t> file, platform::AudioFormat* format,
                   std::vector<uint8_t>* pcm, std::string* error) {
    constexpr int32_t kChunk = 32768;
    KOggDecoder decoder;
    if (!decoder.open(file, error)) return false;
    *format = decoder.format();
    pcm->clear();
    for (;;) {
        const size_t at = pcm->size();
        // Grows by a chunk, decodes into the tail, then shrinks to what was got. On an error the
        // PCM decoded so far stays in pcm.
        pcm->resize(at + kChunk);
        const int32_t got = decoder.read(pcm->data() + at, kChunk);
        pcm->resize(at + size_t(std::max(got, 0)));
        if (got == 0) return true;
        if (got < 0) return fail(error, "Ogg Vorbis decoding error");
    }
}
