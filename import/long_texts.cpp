// The search for long texts (see long_texts.h). It does not follow the markup: a text found inside a comment, a
// CDATA section or a processing instruction names no element, which the reader's check against the parsed
// elements finds.
#include "import/long_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// The first byte from p on that is one of a, b, c and d, or end.
const char* FindFirstOf(const char* p, const char* end, char a, char b, char c, char d)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    for (; end - p >= 16; p += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, vc), _mm_cmpeq_epi8(bytes, vd)));
        if (const int mask = _mm_movemask_epi8(found))
        {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    for (; p != end; ++p)
    {
        if (*p == a || *p == b || *p == c || *p == d)
        {
            return p;
        }
    }
    return end;
}

// The end of a start tag whose '<' is at lt and that ends before end: just past its '>', with *selfClosing telling
// "<name .../>"; null when the tag does not end there.
const char* AfterStartTag(const char* lt, const char* end, bool* selfClosing)
{
    const char* p = lt + 1;
    while ((p = FindFirstOf(p, end, '>', '"', '\'', '>')) != end && *p != '>')
    {
        const void* closing = std::memchr(p + 1, *p, static_cast<size_t>(end - p - 1));
        if (!closing)
        {
            return nullptr;
        }
        p = static_cast<const char*>(closing) + 1;
    }
    if (p == end)
    {
        return nullptr;
    }
    *selfClosing = p[-1] == '/';
    return p + 1;
}

// Masks of the '<' bytes of blocks of 64 bytes from p: bit i of masks[k] is set where p[64 * k + i] is '<'.
void BracketMasks(const char* p, size_t blocks, uint64_t* masks)
{
    for (size_t k = 0; k < blocks; ++k, p += 64)
    {
        uint64_t mask = 0;
#if defined(__SSE2__)
        const __m128i bracket = _mm_set1_epi8('<');
        for (int i = 0; i < 4; ++i)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            mask |= uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bracket)))) << (16 * i);
        }
#else
        for (int i = 0; i < 64; ++i)
        {
            mask |= uint64_t(p[i] == '<') << i;
        }
#endif
        masks[k] = mask;
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void BracketMasksAvx2(const char* p, size_t blocks, uint64_t* masks)
{
    const __m256i bracket = _mm256_set1_epi8('<');
    for (size_t k = 0; k < blocks; ++k, p += 64)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        masks[k] = uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, bracket)))) |
                   uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, bracket)))) << 32;
    }
}
#endif

// The first '&', carriage return or NUL byte from p on (what the parser would change or stop at in a text), or
// end.
const char* FirstSpecial(const char* p, const char* end)
{
    return FindFirstOf(p, end, '&', '\r', '\0', '&');
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* FirstSpecialAvx2(const char* p, const char* end)
{
    const __m256i ampersand = _mm256_set1_epi8('&');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    for (; end - p >= 32; p += 32)
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i found =
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, ampersand),
                            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, carriageReturn), _mm256_cmpeq_epi8(bytes, zero)));
        if (const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(found)))
        {
            return p + __builtin_ctz(mask);
        }
    }
    return FirstSpecial(p, end);
}
#endif

// The byte scans, by the widest instructions the processor has.
struct SCANS
{
    void (*bracketMasks)(const char* p, size_t blocks, uint64_t* masks);
    const char* (*firstSpecial)(const char* p, const char* end);
};

// Chosen at the first search, not while the program starts: the processor's features are known by then.
const SCANS& Scans()
{
    static const SCANS kScans = []() -> SCANS
    {
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2"))
        {
            return {BracketMasksAvx2, FirstSpecialAvx2};
        }
#endif
        return {BracketMasks, FirstSpecial};
    }();
    return kScans;
}

bool OnlySpace(const char* p, const char* end)
{
    for (; p != end; ++p)
    {
        if (*p != ' ' && *p != '\t' && *p != '\n')
        {
            return false;
        }
    }
    return true;
}

// The text between the markup at lt and the next '<' at next, when it is a long text.
void TakeText(const char* begin, const char* lt, const char* next, const char* end, std::vector<LONG_TEXT>* texts)
{
    if (end - next < 2 || next[1] != '/' || lt[1] == '/' || lt[1] == '!' || lt[1] == '?')
    {
        return;
    }
    bool selfClosing = false;
    const char* text = AfterStartTag(lt, next, &selfClosing);
    if (!text || selfClosing || static_cast<size_t>(next - text) < kShortestLongText ||
        Scans().firstSpecial(text, next) != next || OnlySpace(text, next))
    {
        return;
    }
    texts->push_back(
        {static_cast<size_t>(lt + 1 - begin), static_cast<size_t>(text - begin), static_cast<size_t>(next - text)});
}

} // namespace

// Only the '<' bytes are looked at first, sixty-four at a time: a long text lies between two of them that are far
// apart, and only such a pair is looked at closely. The masks are made for a run of blocks at a time.
void FindLongTexts(std::string_view document, std::vector<LONG_TEXT>* texts)
{
    constexpr size_t kBlocksPerRun = 64;
    texts->clear();
    const char* begin = document.data();
    const char* end = begin + document.size();
    const char* last = nullptr; // the last '<' met
    const auto meet = [&](const char* bracket)
    {
        if (last && static_cast<size_t>(bracket - last) > kShortestLongText)
        {
            TakeText(begin, last, bracket, end, texts);
        }
    };
    const char* p = begin;
    uint64_t masks[kBlocksPerRun];
    bool afterEmptyBlock = false;
    while (end - p >= 64)
    {
        const size_t blocks = std::min(kBlocksPerRun, static_cast<size_t>(end - p) / 64);
        Scans().bracketMasks(p, blocks, masks);
        for (size_t k = 0; k < blocks; ++k, p += 64)
        {
            // Two '<' more than kShortestLongText apart have a block without any between them.
            static_assert(kShortestLongText >= 127, "two blocks in a row hold '<' bytes at most 127 apart");
            if (masks[k] == 0)
            {
                afterEmptyBlock = true;
                continue;
            }
            if (afterEmptyBlock)
            {
                meet(p + __builtin_ctzll(masks[k]));
                afterEmptyBlock = false;
            }
            last = p + 63 - __builtin_clzll(masks[k]);
        }
    }
    for (; p != end; ++p)
    {
        if (*p == '<')
        {
            meet(p);
            last = p;
        }
    }
}

size_t CopyWithoutTexts(std::string_view document, const std::vector<LONG_TEXT>& texts, char* markup)
{
    size_t from = 0;
    size_t written = 0;
    for (const LONG_TEXT& text : texts)
    {
        std::memcpy(markup + written, document.data() + from, text.textAt - from);
        written += text.textAt - from;
        from = text.textAt + text.length;
    }
    std::memcpy(markup + written, document.data() + from, document.size() - from);
    return written + document.size() - from;
}
