// The COLLADA document as the scene import sees it: one document open at a time, the handful of element
// operations the import is written against, and the readers of the numbers held in element text and attributes.
// Two readers implement the document side (import/xml_reader.cpp, the engine's own, and import/dom_reader.cpp,
// the COLLADA DOM); the build picks one. Every element operation accepts a null element and then finds nothing,
// so a broken chain of look-ups in a document simply ends in an empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An element of the open document. Opaque: only the reader knows what it points to. Valid until the next
// OpenColladaFile.
struct ELEMENT_NODE;
using ELEMENT = const ELEMENT_NODE*;

// Deepest element nesting a document may have (the COLLADA element is level 1); deeper documents are refused, so
// every walk over a document's tree is bounded by it.
constexpr int kMaxElementDepth = 1024;

// Opens the document at a file path (relative paths against the current working directory), reading it afresh,
// and makes it the open document: the elements of the previous one are no longer valid. Returns the COLLADA root
// element, or null with a few plain words in *why when the path is not a regular file (a directory, a fifo, a
// device: nothing else is opened), the file cannot be read, is not well-formed XML, is nested deeper than
// kMaxElementDepth or has no COLLADA root element.
ELEMENT OpenColladaFile(const std::string& path, std::string* why);

// Wall-clock milliseconds the last OpenColladaFile spent reading the file into memory and parsing it (with the
// checks and the id index), for tools that report where a load's time goes.
struct OPEN_TIMING
{
    double readMs = 0.0;
    double parseMs = 0.0;
};
OPEN_TIMING LastOpenTiming();

// The element's name ("node", "float_array", ...); empty for a null element.
std::string_view ElementName(ELEMENT element);
// The enclosing element; null for the root and for a null element.
ELEMENT ParentElement(ELEMENT element);
// First child element, and the next element of the same parent, in document order; null when there is none.
ELEMENT FirstChildElement(ELEMENT element);
ELEMENT NextSiblingElement(ELEMENT element);
// The attribute's text; empty when the element or the attribute is absent.
std::string_view ElementAttribute(ELEMENT element, const char* name);
// The element's character data; empty for a null element.
std::string_view ElementText(ELEMENT element);
// The text without the white space around it: pretty-printers write an element's value on a line of its own, and
// the COLLADA DOM drops that space from the names and ids it reads.
std::string_view TrimmedText(std::string_view text);
// The element that the `url` attribute of an instance element refers to, or null. Only references into the same
// document ("#id") are followed, so a document cannot make the engine open whatever another file or address
// names.
ELEMENT ResolveUrl(ELEMENT instance);
// The elements of the open document whose id attribute is exactly id, in document order.
std::vector<ELEMENT> ElementsWithId(std::string_view id);
// The elements below the root whose name begins with "library_" and goes on, in the order a breadth-first walk
// from the root meets them: shallowest first, in document order within one depth.
const std::vector<ELEMENT>& LibraryElements();

// Operations built on the ones above, the same for every reader (import/element.cpp).

// True when the element's name is exactly name.
bool ElementIs(ELEMENT element, std::string_view name);
// First direct child element with that element name, or null.
ELEMENT ChildElement(ELEMENT element, std::string_view name);
// First descendant with that element name in breadth-first order: all children in document order, then all
// grandchildren, and so on. Null when none.
ELEMENT DescendantElement(ELEMENT element, std::string_view name);
// All child elements in document order.
std::vector<ELEMENT> ChildElements(ELEMENT element);
// How many child elements element has, counted up to limit at most.
size_t CountChildElements(ELEMENT element, size_t limit = SIZE_MAX);

// Decimal integer as the import reads counts and flags: leading white space and one sign allowed, reading stops
// at the first character that is not a digit, no digits at all reads as 0. Values beyond the int range are
// clamped to it.
int ParseDecimalInt(std::string_view text);
// ParseDecimalInt of an attribute's text (absent attribute: 0).
int ReadIntAttribute(ELEMENT element, const char* name);
// Decimal number at the start of the text (white space skipped, sign, fraction, exponent), as a float; text that
// does not start with a number reads as 0. The extended import reads a first token with a decimal comma
// ("0,5") as NUMBER_STREAM::ReadFloat does.
float ParseDecimalFloat(std::string_view text);
// ParseDecimalFloat of an element's character data (null element: 0).
float ReadElementFloat(ELEMENT element);
// Reads up to count numbers of an element's character data into values, stopping at the first that does not read
// (the values not written keep theirs); returns how many were read.
int ReadElementNumbers(ELEMENT element, float* values, int count);

// Reads white-space separated numbers from a text one after another, without copying it (the text must outlive
// the stream). A read that finds no number fails, leaves its destination unchanged and ends the stream: every
// later read fails too.
class NUMBER_STREAM
{
public:
    explicit NUMBER_STREAM(std::string_view text) : text(text) {}
    NUMBER_STREAM(const NUMBER_STREAM&) = delete;
    NUMBER_STREAM& operator=(const NUMBER_STREAM&) = delete;

    // A whole token that is a decimal number (optional sign, fraction, exponent), rounded to the nearest float.
    // The extended import also reads a decimal comma ("21,92"; digits, one comma, digits) in a text without any
    // decimal point.
    bool ReadFloat(float& value);
    // Up to count numbers as ReadFloat reads them, into values; returns how many were read (fewer only when a read
    // failed).
    size_t ReadFloats(float* values, size_t count);
    // A decimal integer (optional sign, digits), clamped to the long long range; reading stops after the digits.
    bool ReadInteger(long long& value);
    // ReadInteger clamped to the int range.
    bool ReadInt(int& value);
    // Up to count numbers as ReadInt reads them, into values; returns how many were read (fewer only when a read
    // failed).
    size_t ReadInts(int* values, size_t count);
    // A whole token that is an unsigned 16-bit integer (digits only, at most 65535); anything else fails.
    bool ReadIndex(uint16_t& value);
    // Up to count numbers as ReadIndex reads them, into values; returns how many were read (fewer only when a read
    // failed).
    size_t ReadIndices(uint16_t* values, size_t count);
    // Number of white-space separated tokens left; does not move the stream. Used to bound allocations by what
    // the text can actually fill.
    size_t CountTokens() const;
    bool Failed() const { return failed; }

private:
    void SkipSpace();
    // ReadFloat of a token the quick reading does not take, at the cursor (after white space).
    bool ReadUncommonFloat(float& value);
    // ReadInt at the cursor (after white space).
    bool ReadIntAtCursor(int& value);

    std::string_view text;
    size_t cursor = 0; // offset of the next unread character
    bool failed = false;
    int decimalCommas = -1; // whether the text's numbers may use decimal commas: -1 not known yet, 0 no, 1 yes
};

// Up to count numbers of the stream as ReadFloats reads them, as a list of those read.
std::vector<float> ReadFloatList(NUMBER_STREAM& numbers, size_t count);
// Every number of a source's float_array, up to the first that does not read.
std::vector<float> ReadFloatArray(ELEMENT source);
// Every integer of a text as NUMBER_STREAM::ReadInt reads them one after another, up to the first that does not
// read.
std::vector<int> ReadIntList(std::string_view text);
