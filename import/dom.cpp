// The document context, the element operations and the number readers of the scene import (see dom.h).
#include "import/dom.h"

#include <libxml/parser.h>

#include <dae/daeErrorHandler.h>
#include <dae/daeURI.h>
#include <dae/daeUtils.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

// The DOM reports malformed documents through its error handler, which prints by default; the engine reports
// import failures only through results.
class QUIET_ERROR_HANDLER : public daeErrorHandler
{
public:
    void handleError(daeString) override {}
    void handleWarning(daeString) override {}
};

// Constructs the context while static objects are built, so that it exists before main whichever order the
// translation units are initialised in (an earlier user simply constructs it sooner).
DAE& g_ColladaContextAtStartup = ColladaContext();

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads an optional sign and digits from text[*pos]; the value saturates at the long long range. Returns false,
// with *pos unchanged, when no digit follows the sign.
bool ScanInteger(const char* text, size_t* pos, long long& value)
{
    size_t at = *pos;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
    {
        negative = text[at] == '-';
        ++at;
    }
    if (!IsDigit(text[at]))
    {
        return false;
    }
    long long magnitude = 0;
    for (; IsDigit(text[at]); ++at)
    {
        int digit = text[at] - '0';
        if (magnitude > (LLONG_MAX - digit) / 10)
        {
            magnitude = LLONG_MAX;
        }
        else
        {
            magnitude = magnitude * 10 + digit;
        }
    }
    value = negative ? -magnitude : magnitude;
    *pos = at;
    return true;
}

int ClampToInt(long long value)
{
    if (value > INT_MAX)
    {
        return INT_MAX;
    }
    if (value < INT_MIN)
    {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace

DAE& ColladaContext()
{
    static QUIET_ERROR_HANDLER* quiet = []
    {
        QUIET_ERROR_HANDLER* handler = new QUIET_ERROR_HANDLER; // lives until exit, after the context
        daeErrorHandler::setErrorHandler(handler);
        return handler;
    }();
    (void)quiet;
    // Without the version argument the DOM refuses 1.4.1 documents.
    static DAE context(nullptr, nullptr, "1.4.1");
    return context;
}

// The DOM's reader does not stop cleanly on every malformed document (an element opened inside character data can
// keep it reading for minutes), so a document must first be well-formed XML to libxml2's own parser. Network
// access and entity substitution stay off.
static bool IsWellFormedXml(const std::string& path)
{
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
    {
        return false;
    }
    xmlFreeDoc(document);
    return true;
}

daeElement* OpenColladaFile(const std::string& path)
{
    if (!IsWellFormedXml(path))
    {
        return nullptr;
    }
    DAE& context = ColladaContext();
    // The context resolves relative references against the directory current when it was built; a path is
    // meant relative to the directory current now. As a URI reference a path needs its spaces escaped.
    context.setBaseURI(cdom::getCurrentDirAsUri());
    return context.open(cdom::nativePathToUri(path));
}

daeElement* ChildElement(daeElement* element, const char* name)
{
    return element ? element->getChild(name) : nullptr;
}

daeElement* DescendantElement(daeElement* element, const char* name)
{
    // The DOM's own search is a breadth-first queue over child lists in document order (the import tests hold
    // it to that).
    return element ? element->getDescendant(name) : nullptr;
}

std::string ElementAttribute(daeElement* element, const char* name)
{
    return element ? element->getAttribute(name) : std::string();
}

std::string ElementText(daeElement* element)
{
    return element ? element->getCharData() : std::string();
}

std::vector<daeElement*> ChildElements(daeElement* element)
{
    std::vector<daeElement*> result;
    if (element)
    {
        daeTArray<daeSmartRef<daeElement>> children = element->getChildren();
        result.reserve(children.getCount());
        for (size_t i = 0; i < children.getCount(); ++i)
        {
            result.push_back(children[i]);
        }
    }
    return result;
}

bool ElementIs(daeElement* element, const char* name)
{
    return element && std::strcmp(element->getElementName(), name) == 0;
}

daeElement* ResolveUrl(daeElement* instance)
{
    std::string url = ElementAttribute(instance, "url");
    // Only references into the same document are followed: a reference to another file or address would let a
    // document make the engine open whatever it names.
    if (url.empty() || url[0] != '#')
    {
        return nullptr;
    }
    daeURI uri(*instance, url);
    return uri.getElement();
}

int ParseDecimalInt(const char* text)
{
    size_t pos = 0;
    while (IsSpace(text[pos]))
    {
        ++pos;
    }
    long long value = 0;
    ScanInteger(text, &pos, value);
    return ClampToInt(value);
}

int ReadIntAttribute(daeElement* element, const char* name)
{
    return ParseDecimalInt(ElementAttribute(element, name).c_str());
}

float ParseDecimalFloat(const char* text)
{
    return std::strtof(text, nullptr);
}

float ReadElementFloat(daeElement* element)
{
    return ParseDecimalFloat(ElementText(element).c_str());
}

NUMBER_STREAM::NUMBER_STREAM(std::string text) : text(std::move(text)), cursor(0), failed(false) {}

bool NUMBER_STREAM::ReadFloat(float& value)
{
    if (failed)
    {
        return false;
    }
    const char* start = text.c_str() + cursor;
    char* end = nullptr;
    float read = std::strtof(start, &end);
    if (end == start)
    {
        failed = true;
        return false;
    }
    value = read;
    cursor += static_cast<size_t>(end - start);
    return true;
}

bool NUMBER_STREAM::ReadInteger(long long& value)
{
    if (failed)
    {
        return false;
    }
    const char* chars = text.c_str();
    while (IsSpace(chars[cursor]))
    {
        ++cursor;
    }
    if (!ScanInteger(chars, &cursor, value))
    {
        failed = true;
        return false;
    }
    return true;
}

bool NUMBER_STREAM::ReadInt(int& value)
{
    long long read = 0;
    if (!ReadInteger(read))
    {
        return false;
    }
    value = ClampToInt(read);
    return true;
}

size_t NUMBER_STREAM::CountTokens() const
{
    size_t tokens = 0;
    bool inToken = false;
    for (size_t i = cursor; i < text.size(); ++i)
    {
        bool space = IsSpace(text[i]);
        if (!space && !inToken)
        {
            ++tokens;
        }
        inToken = !space;
    }
    return failed ? 0 : tokens;
}
