// The element operations every reader shares and the number readers of the scene import (see element.h).
// Numbers are read straight from the document's text: no locale, no copy of the text.
#include "import/element.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "import/import_report.h"

namespace
{

// Space, tab, line feed, vertical tab, form feed, carriage return: the C library's white space.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr uint64_t kHighBits = 0x8080808080808080ull; // bit 7 of every byte
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;  // bits 0 to 6 of every byte

uint64_t EveryByte(uint8_t value)
{
    return 0x0101010101010101ull * value;
}

// Bit i set where byte i of the 64 from p is white space (as IsSpace); all 64 must be readable.
uint64_t SpaceMask(const char* p)
{
    uint64_t mask = 0;
#if defined(__SSE2__)
    for (int i = 0; i < 64; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        // Tab to carriage return: the byte less '\t' is at most 4 as an unsigned byte, so min(it, 4) is itself.
        const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_or_si128(blank, control)))) << i;
    }
#else
    for (int i = 0; i < 64; ++i)
    {
        mask |= uint64_t(IsSpace(p[i])) << i;
    }
#endif
    return mask;
}

// The set bits of a mask. The engine is built for any x86-64, whose instruction set lacks a population count, so
// the builtin would be a call into the compiler's library: the bits are added in place instead.
inline int PopCount(uint64_t mask)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(mask);
#else
    mask -= (mask >> 1) & 0x5555555555555555ull;
    mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((mask * 0x0101010101010101ull) >> 56);
#endif
}

// Index lists shorter than this are read token after token: finding the starts of 64 bytes would cost them more.
constexpr size_t kShortestList = 16;

// Where the white-space separated tokens of a text start, found 64 bytes at a time. The index list reader takes
// the next start from here instead of from the end of the number before it, so the reading of one index never
// waits for the reading of the last; it must Seek again after any read that did not end at white space. (Floats
// gain nothing from it: their reading, not the search for the next one, takes the time.)
class TOKEN_STARTS
{
public:
    TOKEN_STARTS(std::string_view text, size_t from) : end(text.data() + text.size()) { Seek(text.data() + from); }

    // From p on: a token p is inside of starts at p.
    void Seek(const char* p)
    {
        block = p;
        spaceBefore = 1;
        Classify();
    }

    // The first byte of the next token, or null past the last.
    const char* Next()
    {
        while (starts == 0)
        {
            if (end - block <= 64)
            {
                return nullptr;
            }
            block += 64;
            Classify();
        }
        const char* token = block + __builtin_ctzll(starts);
        starts &= starts - 1;
        return token;
    }

    // How many tokens Next would still give.
    size_t CountLeft()
    {
        size_t tokens = static_cast<size_t>(PopCount(starts));
        while (end - block > 64)
        {
            block += 64;
            Classify();
            tokens += static_cast<size_t>(PopCount(starts));
        }
        starts = 0;
        return tokens;
    }

private:
    // The token starts of the 64 bytes from block; past the end of the text counts as white space.
    void Classify()
    {
        uint64_t space;
        if (end - block >= 64)
        {
            space = SpaceMask(block);
        }
        else
        {
            // An absent text (a null view) has nothing to copy, and the copy may not be handed a null pointer.
            char padded[64];
            std::memset(padded, ' ', sizeof(padded));
            if (end > block)
            {
                std::memcpy(padded, block, static_cast<size_t>(end - block));
            }
            space = SpaceMask(padded);
        }
        starts = ~space & ((space << 1) | spaceBefore);
        spaceBefore = space >> 63;
    }

    const char* block = nullptr; // first of the 64 bytes starts covers
    const char* end = nullptr;
    uint64_t starts = 0;      // bit i: a token starts at block[i] and has not been taken yet
    uint64_t spaceBefore = 0; // 1 when the byte before block is white space (or block is where reading began)
};

// The number readers below run once per number of every array of a document: the few that are forced inline are
// those the compiler otherwise keeps as calls, which would cost more than their work.

// The digits at the start of eight bytes: how many lead (0 to 8) and their value as one integer.
struct DIGIT_RUN
{
    int count;
    uint64_t value;
};

// Eight bytes at p (all of them must be readable), the first byte in the lowest lane.
uint64_t LoadWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// The lanes of a word minus '0': a digit becomes 0 to 9.
uint64_t DigitLanes(uint64_t word)
{
    return word ^ EveryByte('0');
}

// Bit 7 of each lane of DigitLanes that did not hold a digit (10 or more in its low seven bits, or bit 7 set).
uint64_t OtherLanes(uint64_t lanes)
{
    return (((lanes & kLowBits) + EveryByte(0x80 - 10)) | lanes) & kHighBits;
}

// The value of the digits in the first count lanes (1 to 8); the lanes above them are ignored. The digits move to
// the top lanes, zeros (leading zero digits) below them; then pairs of lanes are joined three times: two digits
// per 16 bits, four per 32, eight in all. One multiplication joins each pair: the upper half of a pair's product
// with 1 + 10^k * 2^h (h the half's bits) is the first half times 10^k plus the second.
inline __attribute__((always_inline)) uint64_t DigitsValueOfSome(uint64_t lanes, int count)
{
    uint64_t value = lanes << (8 * (8 - count));
    value = ((value * (1 + (10ull << 8))) >> 8) & 0x00FF00FF00FF00FFull;
    value = ((value * (1 + (100ull << 16))) >> 16) & 0x0000FFFF0000FFFFull;
    return (value * (1 + (10000ull << 32))) >> 32;
}

// The same for 0 to 8 lanes: no digits are worth 0 (their shift would be by the word's whole width).
inline __attribute__((always_inline)) uint64_t DigitsValue(uint64_t lanes, int count)
{
    return count == 0 ? 0 : DigitsValueOfSome(lanes, count);
}

inline __attribute__((always_inline)) DIGIT_RUN LeadingDigits(const char* p)
{
    const uint64_t lanes = DigitLanes(LoadWord(p));
    const uint64_t other = OtherLanes(lanes);
    const int count = other ? __builtin_ctzll(other) >> 3 : 8;
    return {count, DigitsValue(lanes, count)};
}

// The digit lanes of a word whose whole digits (the first wholeDigits lanes) are followed by a point: the
// fraction's lanes move down over the point's, so that the digits stand next to one another.
inline __attribute__((always_inline)) uint64_t WithoutPoint(uint64_t lanes, int wholeDigits)
{
    const uint64_t wholeLanes = (uint64_t(1) << (8 * wholeDigits)) - 1;
    return (lanes & wholeLanes) | ((lanes >> 8) & ~wholeLanes);
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the digits from p on to *digits (each one digits * 10 + digit, wrapping modulo 2^64) and returns
// where they end: eight at a time while eight bytes are left, then one at a time.
inline __attribute__((always_inline)) const char* AppendDigits(const char* p, const char* end, uint64_t* digits)
{
    while (end - p >= 8)
    {
        const DIGIT_RUN run = LeadingDigits(p);
        *digits = *digits * kPowersOfTen[run.count] + run.value;
        p += run.count;
        if (run.count < 8)
        {
            return p;
        }
    }
    for (; p != end && IsDigit(*p); ++p)
    {
        *digits = *digits * 10 + uint64_t(*p - '0');
    }
    return p;
}

size_t SkipSpaceFrom(std::string_view text, size_t at)
{
    while (at < text.size() && IsSpace(text[at]))
    {
        ++at;
    }
    return at;
}

// Reads an optional sign and digits from text[*pos]; the value saturates at the long long range. Returns false,
// with *pos unchanged, when no digit follows the sign.
bool ScanInteger(std::string_view text, size_t* pos, long long& value)
{
    size_t at = *pos;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !IsDigit(text[at]))
    {
        return false;
    }
    long long magnitude = 0;
    // Eighteen digits stay below 10^18, within range: only longer numbers need the saturating steps.
    const size_t unchecked = std::min(text.size(), at + 18);
    for (; at < unchecked && IsDigit(text[at]); ++at)
    {
        magnitude = magnitude * 10 + (text[at] - '0');
    }
    for (; at < text.size() && IsDigit(text[at]); ++at)
    {
        int digit = text[at] - '0';
        magnitude = magnitude > (LLONG_MAX - digit) / 10 ? LLONG_MAX : magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    *pos = at;
    return true;
}

// Powers of ten that floats hold exactly (5^10 < 2^24), and the integers they hold exactly.
constexpr float kExactFloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr long kMaxExactFloatPowerOfTen = 10;
constexpr uint64_t kMaxExactFloatInteger = uint64_t(1) << 24;
// Powers of ten that doubles hold exactly (5^22 < 2^53).
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPowerOfTen = 22;
constexpr int kMaxShortDigits = 19; // nineteen digits never overflow 64 bits
// Characters of the longest token with a decimal comma that is read; longer ones are too long for any float.
constexpr long kLongestCommaToken = 63;

// The float nearest a number from a double within kMaxDoubleError units of the double's last place of it, or
// false when the double cannot tell: outside the normal float range, or within that error of a point halfway
// between two floats (the number may then lie on the other side of the point). Every such halfway point is a
// double whose last 29 bits, those a float has no room for, are 1 followed by zeros; a double farther from it
// than the error has the number on its own side of it, so both round to the same float.
constexpr uint64_t kMaxDoubleError = 8;
bool NearestFloat(double near, float& value)
{
    if (near < static_cast<double>(std::numeric_limits<float>::min()) ||
        near > static_cast<double>(std::numeric_limits<float>::max()))
    {
        return false;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &near, sizeof(bits));
    constexpr uint64_t kDroppedBits = (uint64_t(1) << 29) - 1;
    constexpr uint64_t kHalfway = uint64_t(1) << 28;
    if ((bits & kDroppedBits) - (kHalfway - kMaxDoubleError) <= 2 * kMaxDoubleError)
    {
        return false;
    }
    value = static_cast<float>(near);
    return true;
}

// The significant digits of a number written with more than kMaxShortDigits digits (leading zeros are not
// significant): the first nineteen as one integer, and the power of ten that scales it, *exponent adjusted for
// the digits dropped before the point and those kept after it.
uint64_t FirstSignificantDigits(const char* whole, long wholeDigits, const char* fraction, long fractionDigits,
                                long* exponent)
{
    uint64_t digits = 0;
    int significant = 0;
    for (long i = 0; i < wholeDigits + fractionDigits; ++i)
    {
        const bool inFraction = i >= wholeDigits;
        const char c = inFraction ? fraction[i - wholeDigits] : whole[i];
        if (significant < kMaxShortDigits)
        {
            digits = digits * 10 + uint64_t(c - '0');
            significant += digits != 0;
            *exponent -= inFraction;
        }
        else
        {
            *exponent += !inFraction;
        }
    }
    return digits;
}

// The common case of a document's numbers, read without the general conversion: a power of ten up to 10^22
// either way (an exact double) and the first nineteen significant digits as one integer. Its double, one
// multiply or divide by the power, and the digits dropped past the nineteenth are each off by less than a part
// in 2^53 (2^59 for the dropped digits), so the result is within kMaxDoubleError units of its last place of the
// number and NearestFloat gives the nearest float, the same float the general conversion gives. With
// decimalComma the fraction follows a comma instead of a point, as in a text that writes decimal commas: then
// digits must stand on both sides of it and no exponent may follow. False, with nothing read, for any other
// token (larger exponents, "inf", a token that goes on after the number, a value NearestFloat cannot tell): the
// general conversion decides those.
// The digits of a number's mantissa: its whole and fraction digits, all of them as one integer (wrapping past
// kMaxShortDigits digits, which are read again), whether a decimal point (or comma) follows the whole digits, and
// where the mantissa ends.
struct MANTISSA
{
    const char* whole = nullptr;
    long wholeDigits = 0;
    const char* fraction = nullptr;
    long fractionDigits = 0;
    bool point = false;
    uint64_t digits = 0;
    const char* end = nullptr;
};

// Most mantissas of a document, read in one or two eight-byte steps: digits and a point within the first eight
// bytes, the fraction ending before the sixteenth, and something else (or the end of the text) right after them.
// False, with nothing read, for any other.
inline __attribute__((always_inline)) bool ScanMantissaAtOnce(const char* p, const char* end, char point,
                                                              MANTISSA* mantissa)
{
    if (end - p < 8)
    {
        return false;
    }
    const uint64_t lanes = DigitLanes(LoadWord(p));
    const uint64_t other = OtherLanes(lanes);
    if (other == 0)
    {
        return false;
    }
    const int wholeDigits = __builtin_ctzll(other) >> 3;
    if (p[wholeDigits] != point)
    {
        mantissa->whole = p;
        mantissa->wholeDigits = wholeDigits;
        mantissa->digits = DigitsValue(lanes, wholeDigits);
        mantissa->end = p + wholeDigits;
        return true;
    }
    int length = 8;          // characters of the mantissa in the first eight bytes
    DIGIT_RUN more = {0, 0}; // fraction digits from the ninth byte on
    const uint64_t afterPoint = other & (other - 1);
    if (afterPoint != 0)
    {
        length = __builtin_ctzll(afterPoint) >> 3;
    }
    else if (end - p >= 16)
    {
        more = LeadingDigits(p + 8);
        if (more.count == 8)
        {
            return false;
        }
    }
    else if (end - p > 8 && IsDigit(p[8]))
    {
        return false;
    }
    const uint64_t digitLanes = WithoutPoint(lanes, wholeDigits);
    mantissa->whole = p;
    mantissa->wholeDigits = wholeDigits;
    mantissa->point = true;
    mantissa->fraction = p + wholeDigits + 1;
    mantissa->fractionDigits = length - 1 - wholeDigits + more.count;
    mantissa->digits = DigitsValue(digitLanes, length - 1) * kPowersOfTen[more.count] + more.value;
    mantissa->end = p + length + more.count;
    return true;
}

// Any mantissa, its digits read eight at a time while eight bytes are left.
inline __attribute__((always_inline)) MANTISSA ScanMantissa(const char* p, const char* end, char point)
{
    MANTISSA mantissa;
    if (ScanMantissaAtOnce(p, end, point, &mantissa))
    {
        return mantissa;
    }
    mantissa.whole = p;
    p = AppendDigits(p, end, &mantissa.digits);
    mantissa.wholeDigits = p - mantissa.whole;
    mantissa.fraction = p;
    if (p != end && *p == point)
    {
        mantissa.point = true;
        mantissa.fraction = ++p;
        p = AppendDigits(p, end, &mantissa.digits);
        mantissa.fractionDigits = p - mantissa.fraction;
    }
    mantissa.end = p;
    return mantissa;
}

inline __attribute__((always_inline)) bool ScanShortFloat(const char* begin, const char* end, const char** stop,
                                                          float& value, bool decimalComma = false)
{
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    p += negative;
    const MANTISSA mantissa = ScanMantissa(p, end, decimalComma ? ',' : '.');
    uint64_t digits = mantissa.digits;
    const long wholeDigits = mantissa.wholeDigits;
    const long fractionDigits = mantissa.fractionDigits;
    p = mantissa.end;
    if (decimalComma && mantissa.point &&
        (wholeDigits == 0 || fractionDigits == 0 || p - begin > kLongestCommaToken || (p != end && !IsSpace(*p))))
    {
        return false;
    }
    if (wholeDigits + fractionDigits == 0)
    {
        return false;
    }
    long exponent = -fractionDigits; // of ten
    if (wholeDigits + fractionDigits > kMaxShortDigits)
    {
        exponent = 0;
        digits = FirstSignificantDigits(mantissa.whole, wholeDigits, mantissa.fraction, fractionDigits, &exponent);
    }
    // The token ends here, or an exponent follows and then the token ends.
    if (p != end && !IsSpace(*p))
    {
        if (*p != 'e' && *p != 'E')
        {
            return false;
        }
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        p += p != end && (*p == '-' || *p == '+');
        int written = 0;
        const char* first = p;
        for (; p != end && IsDigit(*p) && p - first < 3; ++p)
        {
            written = written * 10 + (*p - '0');
        }
        if (p == first || (p != end && !IsSpace(*p)))
        {
            return false;
        }
        exponent += negativeExponent ? -written : written;
    }
    float magnitude = 0.0f;
    if (digits <= kMaxExactFloatInteger && exponent <= kMaxExactFloatPowerOfTen &&
        exponent >= -kMaxExactFloatPowerOfTen)
    {
        // Both exact floats: one float multiply or divide rounds the number itself.
        const float integer = static_cast<float>(digits);
        magnitude =
            exponent >= 0 ? integer * kExactFloatPowersOfTen[exponent] : integer / kExactFloatPowersOfTen[-exponent];
    }
    else if (digits != 0)
    {
        if (exponent > kMaxExactPowerOfTen || exponent < -kMaxExactPowerOfTen)
        {
            return false;
        }
        const double integer = static_cast<double>(digits);
        const double near =
            exponent >= 0 ? integer * kExactPowersOfTen[exponent] : integer / kExactPowersOfTen[-exponent];
        if (!NearestFloat(near, magnitude))
        {
            return false;
        }
    }
    value = negative ? -magnitude : magnitude;
    *stop = p;
    return true;
}

// The commonest token of a document's arrays, read in as few steps as it allows: an optional minus, one to seven
// digits, then white space, or a point, its fraction and white space, where seventeen bytes are left to read (a
// fraction that goes on to the sixteenth byte after the sign is left to ScanShortFloat). Its digits are at most
// fourteen, so one integer holds them exactly and so does a double, and the float is the one ScanShortFloat would
// give. False, with nothing read, for any other token and for a value NearestFloat cannot tell. About a tenth of
// the reading of a mesh's arrays was ScanShortFloat's handling of what such tokens never have.
inline __attribute__((always_inline)) bool ReadCommonFloat(const char* p, const char* end, const char** stop,
                                                           float& value)
{
    if (end - p < 17)
    {
        return false;
    }
    const bool negative = *p == '-';
    p += negative;
    const uint64_t lanes = DigitLanes(LoadWord(p));
    const uint64_t other = OtherLanes(lanes);
    if (other == 0)
    {
        return false; // eight digits or more
    }
    const int wholeDigits = __builtin_ctzll(other) >> 3;
    if (wholeDigits == 0)
    {
        return false;
    }
    uint64_t digits = 0;
    int fractionDigits = 0;
    const char* after = p + wholeDigits;
    if (*after == '.')
    {
        const uint64_t afterPoint = other & (other - 1);
        const uint64_t digitLanes = WithoutPoint(lanes, wholeDigits);
        if (afterPoint != 0)
        {
            const int length = __builtin_ctzll(afterPoint) >> 3;
            digits = DigitsValueOfSome(digitLanes, length - 1); // the whole digits at least
            fractionDigits = length - 1 - wholeDigits;
            after = p + length;
        }
        else
        {
            const DIGIT_RUN more = LeadingDigits(p + 8);
            if (more.count == 8)
            {
                return false;
            }
            digits = DigitsValueOfSome(digitLanes, 7) * kPowersOfTen[more.count] + more.value;
            fractionDigits = 7 - wholeDigits + more.count;
            after = p + 8 + more.count;
        }
    }
    else
    {
        digits = DigitsValueOfSome(lanes, wholeDigits);
    }
    if (!IsSpace(*after))
    {
        return false;
    }
    float magnitude = 0.0f;
    if (digits <= kMaxExactFloatInteger && fractionDigits <= kMaxExactFloatPowerOfTen)
    {
        magnitude = static_cast<float>(digits) / kExactFloatPowersOfTen[fractionDigits];
    }
    else if (!NearestFloat(static_cast<double>(digits) / kExactPowersOfTen[fractionDigits], magnitude))
    {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    *stop = after;
    return true;
}

// Reads a decimal number at text[*pos] (optional sign, fraction, exponent; "inf" and "nan" as the C library
// reads them), rounded to the nearest float. Returns false, with *pos unchanged, when no number starts there.
bool ScanFloat(std::string_view text, size_t* pos, float& value)
{
    const char* begin = text.data() + *pos;
    const char* end = text.data() + text.size();
    const char* first = begin;
    // The conversion takes a minus sign only; a plus sign is allowed before the number as in C.
    if (first != end && *first == '+')
    {
        ++first;
        if (first != end && (*first == '+' || *first == '-'))
        {
            return false;
        }
    }
    float read = 0.0f;
    const char* stop = nullptr;
    if (ScanShortFloat(first, end, &stop, read))
    {
        value = read;
        *pos += static_cast<size_t>(stop - begin);
        return true;
    }
    std::from_chars_result result = std::from_chars(first, end, read, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the float range, or below its smallest step: the C library's answer (infinity, or the value
        // rounded towards zero) is the one the documents' numbers have always had. Rare, so the copy is fine.
        const std::string token(begin, result.ptr);
        read = std::strtof(token.c_str(), nullptr);
    }
    else if (result.ec != std::errc())
    {
        return false;
    }
    value = read;
    *pos += static_cast<size_t>(result.ptr - begin);
    return true;
}

// A token written with a decimal comma, as some exporters do under a locale that uses one: an optional sign,
// digits, one comma, digits, then white space or the end. Read as if the comma were a point; false (pos
// unchanged) for any other token. Tokens too long for any float are refused.
bool ScanCommaDecimal(std::string_view text, size_t* pos, float& value)
{
    size_t at = *pos;
    char token[kLongestCommaToken + 1];
    size_t length = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    {
        token[length++] = text[at++];
    }
    int digitsBefore = 0;
    int digitsAfter = 0;
    bool comma = false;
    for (; at < text.size() && !IsSpace(text[at]); ++at)
    {
        const char c = text[at];
        if (length + 1 >= sizeof(token))
        {
            return false;
        }
        if (IsDigit(c))
        {
            (comma ? digitsAfter : digitsBefore) += 1;
            token[length++] = c;
        }
        else if (c == ',' && !comma)
        {
            comma = true;
            token[length++] = '.';
        }
        else
        {
            return false;
        }
    }
    if (!comma || digitsBefore == 0 || digitsAfter == 0)
    {
        return false;
    }
    size_t read = 0;
    float number = 0.0f;
    if (!ScanFloat(std::string_view(token, length), &read, number) || read != length)
    {
        return false;
    }
    value = number;
    *pos = at;
    return true;
}

// Decimal commas are read by the extended import only, and only in a text that writes no decimal point: there a
// comma inside a number cannot be a separator between two numbers.
bool AllowsDecimalCommas(std::string_view text)
{
    return g_ImportOptions.extended && text.find('.') == std::string_view::npos;
}

int ClampToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

bool ElementIs(ELEMENT element, std::string_view name)
{
    return element && ElementName(element) == name;
}

ELEMENT ChildElement(ELEMENT element, std::string_view name)
{
    for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
    {
        if (ElementName(child) == name)
        {
            return child;
        }
    }
    return nullptr;
}

ELEMENT DescendantElement(ELEMENT element, std::string_view name)
{
    if (!element)
    {
        return nullptr;
    }
    // Elements are tested as they join the queue, which holds them in breadth-first order; the queue's storage is
    // kept between calls since the import searches constantly.
    static std::vector<ELEMENT> queue;
    queue.clear();
    queue.push_back(element);
    for (size_t head = 0; head < queue.size(); ++head)
    {
        for (ELEMENT child = FirstChildElement(queue[head]); child; child = NextSiblingElement(child))
        {
            if (ElementName(child) == name)
            {
                return child;
            }
            queue.push_back(child);
        }
    }
    return nullptr;
}

size_t CountChildElements(ELEMENT element, size_t limit)
{
    size_t count = 0;
    for (ELEMENT child = FirstChildElement(element); child && count < limit; child = NextSiblingElement(child))
    {
        ++count;
    }
    return count;
}

std::vector<ELEMENT> ChildElements(ELEMENT element)
{
    // Counted first, so that the list is allocated once: the import asks for children at every step, and a list
    // grown child by child made most of a small document's allocations.
    std::vector<ELEMENT> children;
    children.reserve(CountChildElements(element));
    for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
    {
        children.push_back(child);
    }
    return children;
}

int ParseDecimalInt(std::string_view text)
{
    size_t pos = SkipSpaceFrom(text, 0);
    long long value = 0;
    ScanInteger(text, &pos, value);
    return ClampToInt(value);
}

std::string_view TrimmedText(std::string_view text)
{
    constexpr std::string_view kWhiteSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

int ReadIntAttribute(ELEMENT element, const char* name)
{
    return ParseDecimalInt(ElementAttribute(element, name));
}

float ParseDecimalFloat(std::string_view text)
{
    size_t pos = SkipSpaceFrom(text, 0);
    float value = 0.0f;
    size_t comma = pos;
    if (AllowsDecimalCommas(text) && ScanCommaDecimal(text, &comma, value))
    {
        return value;
    }
    ScanFloat(text, &pos, value);
    return value;
}

float ReadElementFloat(ELEMENT element)
{
    return ParseDecimalFloat(ElementText(element));
}

int ReadElementNumbers(ELEMENT element, float* values, int count)
{
    NUMBER_STREAM numbers(ElementText(element));
    return count > 0 ? static_cast<int>(numbers.ReadFloats(values, static_cast<size_t>(count))) : 0;
}

void NUMBER_STREAM::SkipSpace()
{
    cursor = SkipSpaceFrom(text, cursor);
}

bool NUMBER_STREAM::ReadFloat(float& value)
{
    return ReadFloats(&value, 1) == 1;
}

// The stream's place is kept in a local while the quick reading takes the tokens; it is written back for a token
// that needs the general reading, and at the end.
size_t NUMBER_STREAM::ReadFloats(float* values, size_t count)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + cursor;
    size_t read = 0;
    for (; read < count && !failed; ++read)
    {
        // One space and then a printable byte, which white space never is: the commonest separator, taken without
        // the search (which lands on the same byte).
        if (end - p > 1 && *p == ' ' && static_cast<unsigned char>(p[1]) > ' ')
        {
            ++p;
        }
        else
        {
            p = begin + SkipSpaceFrom(text, static_cast<size_t>(p - begin));
        }
        const char* stop = nullptr;
        if (decimalCommas != 1 && ReadCommonFloat(p, end, &stop, values[read]))
        {
            p = stop;
            continue;
        }
        if (ScanShortFloat(p, end, &stop, values[read], decimalCommas == 1))
        {
            p = stop;
            continue;
        }
        cursor = static_cast<size_t>(p - begin);
        if (!ReadUncommonFloat(values[read]))
        {
            break;
        }
        p = begin + cursor;
    }
    cursor = static_cast<size_t>(p - begin);
    return read;
}

bool NUMBER_STREAM::ReadUncommonFloat(float& value)
{
    // Only a whole token is a number: "1.5x" or "2..5" is malformed, not 1.5 followed by something else.
    size_t at = cursor;
    float read = 0.0f;
    failed = !ScanFloat(text, &at, read) || (at < text.size() && !IsSpace(text[at]));
    if (failed && at < text.size() && text[at] == ',')
    {
        if (decimalCommas < 0)
        {
            decimalCommas = AllowsDecimalCommas(text) ? 1 : 0;
        }
        at = cursor;
        failed = decimalCommas == 0 || !ScanCommaDecimal(text, &at, read);
    }
    if (!failed)
    {
        value = read;
        cursor = at;
    }
    return !failed;
}

bool NUMBER_STREAM::ReadInteger(long long& value)
{
    if (failed)
    {
        return false;
    }
    SkipSpace();
    failed = !ScanInteger(text, &cursor, value);
    return !failed;
}

bool NUMBER_STREAM::ReadInt(int& value)
{
    if (failed)
    {
        return false;
    }
    SkipSpace();
    if (text.size() - cursor >= 8)
    {
        const DIGIT_RUN run = LeadingDigits(text.data() + cursor);
        if (run.count > 0 && run.count < 8)
        {
            value = static_cast<int>(run.value);
            cursor += static_cast<size_t>(run.count);
            return true;
        }
    }
    return ReadIntAtCursor(value);
}

size_t NUMBER_STREAM::ReadInts(int* values, size_t count)
{
    // The common case of index lists: up to seven digits without a sign and then white space, read at once, each
    // from where the token starts are found to be. Anything else takes the reading of one integer at the cursor.
    size_t read = 0;
    if (count < kShortestList)
    {
        while (read < count && ReadInt(values[read]))
        {
            ++read;
        }
        return read;
    }
    // Where the last token read ends is kept in a local and given to the cursor when the loop ends or hands a
    // token to the one-integer reading.
    const char* const end = text.data() + text.size();
    const char* last = text.data() + cursor;
    TOKEN_STARTS tokens(text, cursor);
    for (; read < count && !failed; ++read)
    {
        const char* const start = tokens.Next();
        if (start != nullptr && end - start >= 8)
        {
            const DIGIT_RUN run = LeadingDigits(start);
            if (run.count > 0 && run.count < 8 && IsSpace(start[run.count]))
            {
                values[read] = static_cast<int>(run.value);
                last = start + run.count;
                continue;
            }
        }
        cursor = start != nullptr ? static_cast<size_t>(start - text.data()) : text.size();
        if (!ReadIntAtCursor(values[read]))
        {
            return read;
        }
        last = text.data() + cursor;
        tokens.Seek(last);
    }
    cursor = static_cast<size_t>(last - text.data());
    return read;
}

bool NUMBER_STREAM::ReadIntAtCursor(int& value)
{
    // Up to nine digits without a sign need neither saturation nor clamping.
    const char* const end = text.data() + text.size();
    const char* const start = text.data() + cursor;
    const char* const limit = end - start > 9 ? start + 9 : end;
    const char* p = start;
    unsigned digits = 0;
    for (unsigned digit; p != limit && (digit = unsigned(*p) - '0') < 10; ++p)
    {
        digits = digits * 10 + digit;
    }
    if (p != start && (p == end || !IsDigit(*p)))
    {
        value = static_cast<int>(digits);
        cursor += static_cast<size_t>(p - start);
        return true;
    }
    long long general = 0;
    if (!ReadInteger(general))
    {
        return false;
    }
    value = ClampToInt(general);
    return true;
}

bool NUMBER_STREAM::ReadIndex(uint16_t& value)
{
    if (failed)
    {
        return false;
    }
    SkipSpace();
    // Most indices: up to seven digits followed by white space within eight bytes, read at once.
    if (text.size() - cursor >= 8)
    {
        const DIGIT_RUN run = LeadingDigits(text.data() + cursor);
        if (run.count > 0 && run.count < 8 && run.value <= 65535 && IsSpace(text[cursor + size_t(run.count)]))
        {
            value = static_cast<uint16_t>(run.value);
            cursor += static_cast<size_t>(run.count);
            return true;
        }
    }
    size_t at = cursor;
    unsigned read = 0;
    while (at < text.size() && IsDigit(text[at]) && read <= 65535)
    {
        read = read * 10 + unsigned(text[at] - '0');
        ++at;
    }
    const bool tokenEnds = at == text.size() || IsSpace(text[at]);
    if (at == cursor || read > 65535 || !tokenEnds)
    {
        failed = true;
        return false;
    }
    value = static_cast<uint16_t>(read);
    cursor = at;
    return true;
}

size_t NUMBER_STREAM::ReadIndices(uint16_t* values, size_t count)
{
    // The reading of one index inlined into the loop: an index list takes three calls per triangle otherwise.
    size_t read = 0;
    while (read < count && ReadIndex(values[read]))
    {
        ++read;
    }
    return read;
}

size_t NUMBER_STREAM::CountTokens() const
{
    // The count bounds allocations before every large list is read, so it is on the import's hot path.
    return failed ? 0 : TOKEN_STARTS(text, cursor).CountLeft();
}

std::vector<float> ReadFloatList(NUMBER_STREAM& numbers, size_t count)
{
    std::vector<float> values(count);
    values.resize(numbers.ReadFloats(values.data(), values.size()));
    return values;
}

std::vector<float> ReadFloatArray(ELEMENT source)
{
    // Read whole, as the mesh sources are: an animation's keys or a skin's weights are thousands of numbers, and
    // one call per number cost them more than the numbers' own reading.
    NUMBER_STREAM numbers(ElementText(ChildElement(source, "float_array")));
    return ReadFloatList(numbers, numbers.CountTokens());
}

std::vector<int> ReadIntList(std::string_view text)
{
    NUMBER_STREAM numbers(text);
    std::vector<int> values(numbers.CountTokens());
    values.resize(numbers.ReadInts(values.data(), values.size()));
    return values;
}
