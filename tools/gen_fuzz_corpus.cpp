// Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/ (run from the repository root;
// the output is committed): small valid images of every variant the decoders read, shader sources with every
// kind of include directive, and COLLADA documents that fit the fuzzers' input size: the project's own, the
// exporter-style fixtures and small hostile documents, each in both import modes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/hostile_documents.h"
#include "tests/image_fixtures.h"

namespace fs = std::filesystem;

namespace
{
// Makes the target's directory, parents included, and returns it without a trailing slash, so
// callers add "/" before the file name. A directory that already exists keeps its files, so a seed
// dropped from a table below stays on disk. A failure to create the directory throws, and nothing
// here catches it.
std::string CorpusDir(const char* target)
{
    const std::string dir = std::string("tests/fuzz/corpus/") + target;
    fs::create_directories(dir);
    return dir;
}

// Copies the characters one for one into the byte vector WriteFile takes, with no newline or
// encoding conversion. WriteBothModes depends on this, since the last byte carries meaning there.
void WriteText(const std::string& path, const std::string& text)
{
    fixtures::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Encodes one image per table row and names the file after the row, so names must be unique: a
// repeated one would go to the same path.
void WritePngSeeds()
{
    const std::string dir = CorpusDir("fuzz_png");
    struct
    {
        const char* name;
        // Type and depth must be a pair PNG allows: RGB and the alpha types take 8 or 16 bits,
        // palette 1, 2, 4 or 8, grey any of these. Both are ints filled by position, so swapping
        // them in a row still compiles.
        int colourType;
        int bitDepth;
        bool interlaced;
        // PNG forbids a tRNS chunk in images with an alpha channel, so this is set for grey,
        // palette and RGB rows alone.
        bool transparency;
    } const variants[] = {
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"rgb8_interlaced_trns", PNG_COLOR_TYPE_RGB, 8, true, true},
    };
    for (const auto& v : variants)
    {
        // MakePng takes a place for the expected image; a seed needs just the encoded bytes, so
        // nothing reads this.
        fixtures::EXPECTED_IMAGE unused;
        fixtures::PNG_FIXTURE f;
        // Seven pixels leave the last byte of a row partly filled at low depths: 7 bits of 8 at
        // depth 1, 28 of 32 at depth 4. With 5 rows, all seven Adam7 passes still get pixels: 1,
        // 1, 2, 4, 4, 9 and 14, together 35.
        f.width = 7;
        f.height = 5;
        f.colourType = v.colourType;
        f.bitDepth = v.bitDepth;
        f.interlaced = v.interlaced;
        f.transparencyChunk = v.transparency;
        fixtures::WriteFile(dir + "/" + v.name + ".png", fixtures::MakePng(f, &unused));
    }
}

// Fills one directory from two tables, as the two sets come from different fixture builders. The
// exporter_ prefix keeps their file names apart.
void WriteTgaSeeds()
{
    const std::string dir = CorpusDir("fuzz_tga");
    struct
    {
        const char* name;
        int imageType;
        int pixelDepth;
        // Length of the ID field between the 18-byte header and the pixels: with 4, the pixels
        // start at byte 22.
        int idLength;
    } const variants[] = {
        {"truecolour32", 2, 32, 0},
        {"truecolour32_id", 2, 32, 4},
        {"grey8", 3, 8, 0},
        {"truecolour24_unread", 2, 24, 0},
    };
    for (const auto& v : variants)
    {
        fixtures::EXPECTED_IMAGE unused;
        fixtures::TGA_FIXTURE f;
        f.width = 5;
        f.height = 3;
        f.imageType = v.imageType;
        f.pixelDepth = v.pixelDepth;
        f.idLength = v.idLength;
        fixtures::WriteFile(dir + "/" + v.name + ".tga", fixtures::MakeTga(f, &unused));
    }
    // What the extended reading adds (the fuzz target decodes every input both ways).
    struct
    {
        const char* name;
        // TGA types 1, 2 and 3 are mapped, true colour and grey; adding 8 gives the run-length
        // form, hence 9, 10 and 11.
        int imageType;
        int pixelDepth;
        int mapLength;
        bool topOrigin;
    } const exporterVariants[] = {
        {"exporter_truecolour24", 2, 24, 0, false}, {"exporter_truecolour16_top", 2, 16, 0, true},
        {"exporter_grey_alpha16", 3, 16, 0, false}, {"exporter_mapped8", 1, 8, 6, false},
        {"exporter_rle24", 10, 24, 0, false},       {"exporter_rle32_top", 10, 32, 0, true},
        {"exporter_rle_grey8", 11, 8, 0, false},    {"exporter_rle_mapped8", 9, 8, 6, true},
    };
    for (const auto& v : exporterVariants)
    {
        fixtures::EXPECTED_IMAGE unused;
        fixtures::TGA_FIXTURE f;
        f.width = 5;
        f.height = 3;
        f.imageType = v.imageType;
        f.pixelDepth = v.pixelDepth;
        // The map flag follows from the length, so a row of type 1 or 9 needs a non-zero
        // mapLength: 6 gives 1, 0 gives 0.
        f.colourMapType = v.mapLength > 0 ? 1 : 0;
        f.mapLength = v.mapLength;
        f.topOrigin = v.topOrigin;
        fixtures::WriteFile(dir + "/" + v.name + ".tga", fixtures::MakeExporterTga(f, &unused));
    }
}

void WriteBmpSeeds()
{
    const std::string dir = CorpusDir("fuzz_bmp");
    struct
    {
        const char* name;
        // BMP pads rows to a multiple of 4 bytes, and the widths give both cases: 3 pixels at 24
        // bits take 9 bytes padded to 12, while 4 pixels take exactly 12.
        int width;
        int bitCount;
        // 0 is uncompressed; 1 is BI_RLE8, which BMP defines for 8 bits per pixel, so that row's
        // bitCount must stay 8.
        int compression;
    } const variants[] = {
        {"rgb24_padded", 3, 24, 0},
        {"rgb24", 4, 24, 0},
        {"palette8", 5, 8, 0},
        {"compressed_unread", 4, 8, 1},
    };
    for (const auto& v : variants)
    {
        fixtures::EXPECTED_IMAGE unused;
        fixtures::BMP_FIXTURE f;
        f.width = v.width;
        f.height = 3;
        f.bitCount = v.bitCount;
        f.compression = v.compression;
        fixtures::WriteFile(dir + "/" + v.name + ".bmp", fixtures::MakeBmp(f, &unused));
    }
}

void WriteJpegSeeds()
{
    const std::string dir = CorpusDir("fuzz_jpg");
    struct
    {
        const char* name;
        // With 4:2:0 sampling a coding unit covers 16 by 16 pixels, so 21 by 13 needs two units
        // across, the second with 5 real columns, and one down with 13 real rows. At 4:4:4 the
        // unit is 8 by 8, and 16 by 16 divides evenly.
        int width, height;
        int components;
        int lumaSampling;
        bool progressive;
        int restartInterval;
    } const variants[] = {
        {"baseline444", 16, 16, 3, 1, false, 0},   {"baseline420_odd", 21, 13, 3, 2, false, 0},
        {"progressive420", 24, 16, 3, 2, true, 0}, {"grey", 16, 8, 1, 1, false, 0},
        {"restarts", 32, 16, 3, 1, false, 1},      {"cmyk_unread", 8, 8, 4, 1, false, 0},
    };
    for (const auto& v : variants)
    {
        fixtures::EXPECTED_IMAGE unused;
        fixtures::JPEG_FIXTURE f;
        f.width = v.width;
        f.height = v.height;
        f.components = v.components;
        f.lumaSampling = v.lumaSampling;
        f.progressive = v.progressive;
        f.restartInterval = v.restartInterval;
        f.quality = 75;
        fixtures::WriteFile(dir + "/" + v.name + ".jpg", fixtures::MakeJpeg(f, &unused));
    }
}

// Inputs of fuzz_shader_source: files separated by "\n#--\n" (the top-level shader, then a.glsl, b.glsl).
void WriteShaderSeeds()
{
    const std::string dir = CorpusDir("fuzz_shader_source");
    // The separator brings its own leading newline, so a part ending in a newline still has it in
    // front of the separator.
    const std::string cut = "\n#--\n";
    struct
    {
        const char* name;
        // A std::string because most rows are joined with cut at run time. In the cycle row the
        // top shader includes a.glsl, which includes b.glsl, which includes a.glsl again.
        std::string text;
    } const seeds[] = {
        {"plain", "void main()\n{\n    gl_Position = gl_Vertex;\n}\n"},
        {"angle_and_quote", "#include  <a.glsl>\n#include \"b.glsl\"\nvoid main() {}\n" + cut + "uniform vec3 g;\n" +
                                cut + "varying vec2 uv;\n"},
        {"nested", "#include \"a.glsl\"\n" + cut + "#include <b.glsl>\nfloat f;\n" + cut + "float g;\n"},
        {"tab_stops", "#include\t\"a.glsl\"\n#include \"b.glsl\"\n" + cut + "x\n" + cut + "y\n"},
        {"cycle", "#include \"a.glsl\"\n" + cut + "#include \"b.glsl\"\n" + cut + "#include \"a.glsl\"\n"},
        {"missing", "#include \"none.glsl\"\n#include \"a.glsl\"\n" + cut + "a\n"},
        {"unterminated", "#include \"a.glsl\n" + cut + "a\n"},
        {"in_comment", "// #include <a.glsl>\n/* #include \"b.glsl\" */\n" + cut + "a\n" + cut + "b\n"},
    };
    for (const auto& s : seeds)
    {
        WriteText(dir + "/" + s.name + ".glsl", s.text);
    }
}

// A document twice: as written (ending in a newline, so fuzz_collada reads it with the default import) and with
// a trailing tab (an odd last byte: the extended import).
void WriteBothModes(const std::string& dir, const std::string& name, std::string text)
{
    // Existing trailing newlines and tabs go first, so that the byte added below alone decides the
    // mode. The empty check comes before back(), which needs at least one character.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\t'))
    {
        text.pop_back();
    }
    // A newline is 10, even, and a tab is 9, odd. Both are white space after the root element, so
    // the XML content is the same in the two files.
    WriteText(dir + "/" + name, text + "\n");
    WriteText(dir + "/extended_" + name, text + "\t");
}

// Reads the bytes unchanged, white space included. A file that cannot be opened gives an empty
// string and no error.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The project's documents, the exporter-style fixtures, and small documents of each hostile kind (the tests and the
// benchmark load the same kinds at their worst).
void WriteColladaSeeds()
{
    const std::string dir = CorpusDir("fuzz_collada");
    std::vector<fs::path> sources = {"data/PruebaLuces.DAE", "tests/data/skinned_bend.dae",
                                     "tests/data/skinned_bend_matrix.dae"};
    // Lists this directory without its subdirectories, in no fixed order; the order does not
    // matter, as each document goes to files of its own. A missing directory throws.
    for (const fs::directory_entry& entry : fs::directory_iterator("tests/data/exporters"))
    {
        // The comparison is case-sensitive, so a file ending in ".DAE" is passed over here.
        if (entry.path().extension() == ".dae")
        {
            sources.push_back(entry.path());
        }
    }
    for (const fs::path& source : sources)
    {
        // The directory part is dropped, so file names must differ across all the sources.
        WriteBothModes(dir, source.filename().string(), ReadText(source));
    }
    // Small arguments keep the generated documents short. The numbers passed as text sit near the
    // limits of a signed 32-bit int: -2147483648 is its lowest value, and 2000000000 fits but its
    // double does not.
    const struct
    {
        const char* name;
        std::string text;
    } crafted[] = {
        {"hostile_offset_overflow.dae", hostile::OffsetOverflow()},
        {"hostile_offset_negative.dae", hostile::OffsetOverflow("-2147483648")},
        {"hostile_instance_nodes.dae", hostile::InstanceNodeAmplification(40, 30)},
        {"hostile_ear_clipping.dae", hostile::EarClippingWorstCase(4, 64)},
        {"hostile_empty_geometries.dae", hostile::ManyEmptyGeometries(60)},
        {"hostile_deep_chain.dae", hostile::DeepChainWithSiblings(60, 4)},
        {"hostile_bindings.dae", hostile::ManyBindings(64, 12)},
        {"hostile_reference_chain.dae", hostile::ReferenceChain(40)},
        {"hostile_long_animations.dae", hostile::ManyLongAnimations(3, 2)},
        {"hostile_siblings.dae", hostile::ManySiblings(100)},
        {"hostile_skin_joint_offset.dae", hostile::SkinWeights("-1", "1")},
        {"hostile_skin_influence_count.dae", hostile::SkinWeights("0", "2000000000")},
    };
    for (const auto& document : crafted)
    {
        WriteBothModes(dir, document.name, document.text);
    }
}
} // namespace

// The writers share no state and each makes its own directory, so their order is free. An
// exception from one ends the program before the closing message.
int main()
{
    WritePngSeeds();
    WriteTgaSeeds();
    WriteBmpSeeds();
    WriteJpegSeeds();
    WriteShaderSeeds();
    WriteColladaSeeds();
    printf("seed corpora written under tests/fuzz/corpus/\n");
    return 0;
}
