// Long character data found in a document's bytes before the XML parser sees them. The parser looks at character
// data a byte at a time for the few bytes that end or change it, and the arrays of numbers that make up most of a
// document are nearly all such data; the document reader lifts them out so that the parser sees only the markup,
// and hands the texts back by their elements. Only text that the parser would return unchanged is lifted: the
// whole content of an element that holds nothing else, between its start tag and its end tag, with no
// references, carriage returns or NUL bytes, and not only white space. The reader checks every lifted text
// against the element the parser makes of its start tag (import/xml_reader.cpp).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct LONG_TEXT
{
    size_t nameAt; // offset in the document of the first byte of the holding element's name
    size_t textAt; // offset in the document of the text's first byte; its end tag follows the text
    size_t length; // bytes of text
};

// Texts shorter than this are left to the parser: below it the bookkeeping costs about what the parser's scan
// does.
constexpr size_t kShortestLongText = 128; // bytes

// The long texts of a document, in document order, into *texts (cleared first). What the search takes for a
// start tag is not always one (a '<' in a comment or a quoted value); such a text names no element, which the
// reader's check finds.
void FindLongTexts(std::string_view document, std::vector<LONG_TEXT>* texts);

// Copies the document without the texts (as FindLongTexts found them) to markup, which has room for the whole
// document; returns the bytes written.
size_t CopyWithoutTexts(std::string_view document, const std::vector<LONG_TEXT>& texts, char* markup);
