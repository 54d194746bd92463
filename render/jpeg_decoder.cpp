// JPEG reader, through libjpeg (libjpeg-turbo). Only the extended image reading takes JPEG files: baseline and
// progressive, colour and grey, any sampling libjpeg reads, decoded to red-green-blue with alpha 255, top row
// first. CMYK and YCCK files are an unsupported variant. A file cut short, a stream libjpeg rejects, a size past
// kMaxImageSide, a file far too small for the size it claims, or more scans than any real file holds leaves the
// image empty.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "render/image_decoders.h"

namespace
{
// Progressive files are decoded scan by scan; a stream of thousands of tiny scans costs a full image pass each.
// Real encoders write at most a few dozen.
constexpr int kMaxScans = 256;
// libjpeg's working memory: a progressive file keeps every coefficient of the image, 2 bytes per sample.
constexpr long kMaxWorkingBytes = 512L << 20;
// Every 8 x 8 block of every component costs at least one bit of entropy-coded data (its DC code); a file smaller
// than that for its claimed size is cut short, and is refused before its pixels are allocated.
constexpr int64_t kBlocksPerByte = 8;

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the decoder.
struct ERROR_TRAP
{
    jpeg_error_mgr manager;
    jmp_buf back;
    bool cutShort = false; // the data ended before the image did (libjpeg pads such an image with grey)
};

void TrapError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ERROR_TRAP*>(info->err)->back, 1);
}

// Warnings are counted, not printed; the one that matters is the premature end of the data.
void TrapWarning(j_common_ptr info, int level)
{
    ERROR_TRAP* trap = reinterpret_cast<ERROR_TRAP*>(info->err);
    if (level < 0 && trap->manager.msg_code == JWRN_JPEG_EOF)
    {
        trap->cutShort = true;
    }
}

void CountScans(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    {
        TrapError(info);
    }
}

// The rows of an RGB or grey decompression into 4-byte pixels.
void ReadRows(jpeg_decompress_struct* info, uint8_t* pixels, uint8_t* row)
{
    const size_t width = info->output_width;
    const int channels = info->output_components;
    const ERROR_TRAP* trap = reinterpret_cast<const ERROR_TRAP*>(info->err);
    while (info->output_scanline < info->output_height && !trap->cutShort)
    {
        uint8_t* out = pixels + static_cast<size_t>(info->output_scanline) * width * 4;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
        {
            break;
        }
        for (size_t x = 0; x < width; ++x)
        {
            const uint8_t* in = row + x * static_cast<size_t>(channels);
            out[x * 4 + 0] = in[0];
            out[x * 4 + 1] = in[channels == 3 ? 1 : 0];
            out[x * 4 + 2] = in[channels == 3 ? 2 : 0];
            out[x * 4 + 3] = 255;
        }
    }
}

// Everything a decode allocates, kept outside the jump's reach so that a fatal error can still free it.
struct DECODE_STATE
{
    jpeg_decompress_struct info;
    ERROR_TRAP trap;
    jpeg_progress_mgr progress;
    uint8_t* pixels = nullptr;
    uint8_t* row = nullptr;
};

// The 8 x 8 blocks of every component, as the header claims them.
int64_t BlocksOf(const jpeg_decompress_struct* info)
{
    int64_t blocks = 0;
    for (int i = 0; i < info->num_components; ++i)
    {
        blocks += static_cast<int64_t>(info->comp_info[i].width_in_blocks) * info->comp_info[i].height_in_blocks;
    }
    return blocks;
}

// Decodes from an open file into state; returns the result. Holds no object with a destructor, as the jump back
// from a fatal error skips them.
IMAGE_RESULT Decompress(DECODE_STATE* state, FILE* file, int64_t fileBytes, IMAGE* image)
{
    jpeg_decompress_struct* info = &state->info;
    if (setjmp(state->trap.back) != 0)
    {
        return kImageBroken;
    }
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kMaxWorkingBytes;
    info->progress = &state->progress;
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK)
    {
        return kImageUnsupportedVariant;
    }
    if (!ImageSizeAccepted(info->image_width, info->image_height) || fileBytes < BlocksOf(info) / kBlocksPerByte)
    {
        return kImageBroken;
    }
    info->out_color_space = info->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(info);
    state->pixels = AllocatePixels(static_cast<int32_t>(info->output_width), static_cast<int32_t>(info->output_height));
    state->row = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(info->output_width) * static_cast<size_t>(info->output_components)));
    if (state->pixels == nullptr || state->row == nullptr)
    {
        return kImageBroken;
    }
    ReadRows(info, state->pixels, state->row);
    if (info->output_scanline < info->output_height || state->trap.cutShort)
    {
        return kImageBroken;
    }
    jpeg_finish_decompress(info);
    if (state->trap.cutShort)
    {
        return kImageBroken;
    }
    image->width = static_cast<int32_t>(info->output_width);
    image->height = static_cast<int32_t>(info->output_height);
    image->bitsPerPixel = 32;
    image->pixels = state->pixels;
    state->pixels = nullptr;
    return kImageDecoded;
}
} // namespace

IMAGE_RESULT DecodeJpeg(IMAGE* image, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return kImageMissingFile;
    }
    const int64_t fileBytes = FileBytesLeft(file);
    DECODE_STATE* state = new DECODE_STATE(); // zeroed, so that destroying a decompressor never created is safe
    state->info.err = jpeg_std_error(&state->trap.manager);
    state->trap.manager.error_exit = TrapError;
    state->trap.manager.emit_message = TrapWarning;
    state->progress.progress_monitor = CountScans;
    const IMAGE_RESULT result = Decompress(state, file, fileBytes, image);
    jpeg_destroy_decompress(&state->info);
    std::free(state->pixels);
    std::free(state->row);
    delete state;
    std::fclose(file);
    return result;
}
