// The COLLADA DOM as the scene import sees it: the process's one document context, the handful of element
// operations the import is written against, and the readers of the numbers held in element text and attributes.
// Every element operation accepts a null element and then finds nothing, so a broken chain of look-ups in a
// document simply ends in an empty result.
#pragma once

#include <dae.h>

#include <cstddef>
#include <string>
#include <vector>

// The one COLLADA DOM context of the process (COLLADA 1.4.1). Built before main runs, on first use if that comes
// earlier, and destroyed at exit with every document still open. Its parser diagnostics are silenced.
DAE& ColladaContext();

// Opens the document at a file path (relative paths against the current working directory), reading it afresh
// when it is already open; returns its COLLADA root element, or null when it cannot be read or parsed.
daeElement* OpenColladaFile(const std::string& path);

// First direct child element with that element name, or null.
daeElement* ChildElement(daeElement* element, const char* name);
// First descendant with that element name in breadth-first order: all children in document order, then all
// grandchildren, and so on. Null when none.
daeElement* DescendantElement(daeElement* element, const char* name);
// The attribute's text; empty when the element or the attribute is absent.
std::string ElementAttribute(daeElement* element, const char* name);
// The element's character data; empty for a null element.
std::string ElementText(daeElement* element);
// All child elements in document order.
std::vector<daeElement*> ChildElements(daeElement* element);
// True when the element's name is exactly name.
bool ElementIs(daeElement* element, const char* name);
// The element that the `url` attribute of an instance element refers to, or null. Only references into the same
// document ("#id") are followed.
daeElement* ResolveUrl(daeElement* instance);

// Decimal integer as the import reads counts and flags: leading white space and one sign allowed, reading stops
// at the first character that is not a digit, no digits at all reads as 0. Values beyond the int range are
// clamped to it.
int ParseDecimalInt(const char* text);
// ParseDecimalInt of an attribute's text (absent attribute: 0).
int ReadIntAttribute(daeElement* element, const char* name);
// Decimal number at the start of the text (white space skipped, sign, fraction, exponent), as a float; text that
// does not start with a number reads as 0.
float ParseDecimalFloat(const char* text);
// ParseDecimalFloat of an element's character data (null element: 0).
float ReadElementFloat(daeElement* element);

// Reads white-space separated numbers from a text one after another. A read that finds no number fails, leaves
// its destination unchanged and ends the stream: every later read fails too.
class NUMBER_STREAM
{
public:
    explicit NUMBER_STREAM(std::string text);
    NUMBER_STREAM(const NUMBER_STREAM&) = delete;
    NUMBER_STREAM& operator=(const NUMBER_STREAM&) = delete;

    bool ReadFloat(float& value);
    // A decimal integer (optional sign, digits), clamped to the long long range; reading stops after the digits.
    bool ReadInteger(long long& value);
    // ReadInteger clamped to the int range.
    bool ReadInt(int& value);
    // Number of white-space separated tokens left; does not move the stream. Used to bound allocations by what
    // the text can actually fill.
    size_t CountTokens() const;
    bool Failed() const { return failed; }

private:
    std::string text;
    size_t cursor; // offset of the next unread character
    bool failed;
};
