// The COLLADA DOM as a document reader (the engine's second reader, chosen when the engine is built): the
// process's one DOM context, opened documents checked by libxml2 first, and the element operations on the DOM's
// elements. The DOM hands out attribute values and character data as fresh strings (numbers written anew from
// its typed storage); they are kept with the open document so that the views the import gets stay valid.
#include "import/element.h"

#include <dae.h>
#include <dae/daeErrorHandler.h>
#include <dae/daeURI.h>
#include <dae/daeUtils.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "import/regular_file.h"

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

// The one DOM context of the process (COLLADA 1.4.1), built on first use and destroyed at exit with every
// document still open. Its parser diagnostics are silenced.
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

// Built while static objects are constructed, so that the context exists before main whichever order the
// translation units are initialised in.
DAE& g_ColladaContextAtStartup = ColladaContext();

// The open document's root, and the texts handed out for it; both replaced when the next one opens.
daeElement* g_Root = nullptr;
std::deque<std::string> g_Texts;

// LibraryElements of the open document, listed at the first call after OpenColladaFile.
struct LIBRARY_LIST
{
    std::vector<ELEMENT> elements;
    bool listed = false;
};
LIBRARY_LIST g_Libraries;

// The elements of the open document by id, each id's in document order; made at the first ElementsWithId after
// OpenColladaFile, so that a document of many references is walked once, not once per reference.
struct ID_LIST
{
    std::unordered_map<std::string, std::vector<ELEMENT>> byId;
    bool listed = false;
};
ID_LIST g_Ids;

// The children of the parent whose list was walked last and the position reached: walking a child list with
// NextSiblingElement stays linear although the DOM links children only through their parent's array.
struct SIBLING_CURSOR
{
    daeElement* parent = nullptr;
    daeTArray<daeSmartRef<daeElement>> children;
    size_t at = 0;
};
SIBLING_CURSOR g_Siblings;

std::string_view Kept(std::string text)
{
    g_Texts.push_back(std::move(text));
    return g_Texts.back();
}

daeElement* Dom(ELEMENT element)
{
    return reinterpret_cast<daeElement*>(const_cast<ELEMENT_NODE*>(element));
}

ELEMENT Handle(daeElement* element)
{
    return reinterpret_cast<ELEMENT>(element);
}

// The DOM's reader does not stop cleanly on every malformed document (an element opened inside character data
// can keep it reading for minutes), so a document must first be well-formed XML to libxml2's own parser, whose
// nesting limit also applies. Network access and entity substitution stay off.
bool IsWellFormedXml(const std::string& path)
{
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
    {
        return false;
    }
    xmlFreeDoc(document);
    return true;
}

} // namespace

// The DOM reads and parses in one call: all of it counts as parsing.
OPEN_TIMING g_OpenTiming;

OPEN_TIMING LastOpenTiming()
{
    return g_OpenTiming;
}

ELEMENT OpenColladaFile(const std::string& path, std::string* why)
{
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    g_Texts.clear();
    g_Root = nullptr;
    g_Libraries = LIBRARY_LIST();
    g_Ids = ID_LIST();
    g_Siblings = SIBLING_CURSOR();
    size_t size = 0;
    if (!FindRegularFile(path, &size, why))
    {
        return nullptr;
    }
    if (!IsWellFormedXml(path))
    {
        *why = "the file cannot be opened or is not well-formed XML";
        return nullptr;
    }
    DAE& context = ColladaContext();
    // The context resolves relative references against the directory current when it was built; a path is
    // meant relative to the directory current now. As a URI reference a path needs its spaces escaped.
    context.setBaseURI(cdom::getCurrentDirAsUri());
    daeElement* root = context.open(cdom::nativePathToUri(path));
    if (!root)
    {
        *why = "not a COLLADA document the DOM can read";
    }
    g_Root = root;
    g_OpenTiming.readMs = 0.0;
    g_OpenTiming.parseMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return Handle(root);
}

std::string_view ElementName(ELEMENT element)
{
    return element ? std::string_view(Dom(element)->getElementName()) : std::string_view();
}

ELEMENT ParentElement(ELEMENT element)
{
    return element ? Handle(Dom(element)->getParentElement()) : nullptr;
}

ELEMENT FirstChildElement(ELEMENT element)
{
    if (!element)
    {
        return nullptr;
    }
    daeTArray<daeSmartRef<daeElement>> children = Dom(element)->getChildren();
    return children.getCount() > 0 ? Handle(children[0]) : nullptr;
}

ELEMENT NextSiblingElement(ELEMENT element)
{
    daeElement* parent = element ? Dom(element)->getParentElement() : nullptr;
    if (!parent)
    {
        return nullptr;
    }
    SIBLING_CURSOR& cursor = g_Siblings;
    if (cursor.parent != parent || cursor.at >= cursor.children.getCount() ||
        cursor.children[cursor.at] != Dom(element))
    {
        cursor.parent = parent;
        cursor.children = parent->getChildren();
        cursor.at = 0;
        while (cursor.at < cursor.children.getCount() && cursor.children[cursor.at] != Dom(element))
        {
            ++cursor.at;
        }
    }
    if (cursor.at + 1 >= cursor.children.getCount())
    {
        return nullptr;
    }
    ++cursor.at;
    return Handle(cursor.children[cursor.at]);
}

std::string_view ElementAttribute(ELEMENT element, const char* name)
{
    return element ? Kept(Dom(element)->getAttribute(name)) : std::string_view();
}

std::string_view ElementText(ELEMENT element)
{
    return element ? Kept(Dom(element)->getCharData()) : std::string_view();
}

ELEMENT ResolveUrl(ELEMENT instance)
{
    const std::string_view url = ElementAttribute(instance, "url");
    if (url.empty() || url[0] != '#')
    {
        return nullptr;
    }
    daeURI uri(*Dom(instance), std::string(url));
    return Handle(uri.getElement());
}

std::vector<ELEMENT> ElementsWithId(std::string_view id)
{
    if (!g_Root || id.empty())
    {
        return {};
    }
    if (!g_Ids.listed)
    {
        g_Ids.listed = true;
        // Pre-order walk with an explicit stack of elements still to visit (pushed in reverse document order).
        std::vector<daeElement*> pending{g_Root};
        while (!pending.empty())
        {
            daeElement* element = pending.back();
            pending.pop_back();
            std::string elementId = element->getAttribute("id");
            if (!elementId.empty())
            {
                g_Ids.byId[std::move(elementId)].push_back(Handle(element));
            }
            daeTArray<daeSmartRef<daeElement>> children = element->getChildren();
            for (size_t i = children.getCount(); i > 0; --i)
            {
                pending.push_back(children[i - 1]);
            }
        }
    }
    const auto found = g_Ids.byId.find(std::string(id));
    return found == g_Ids.byId.end() ? std::vector<ELEMENT>() : found->second;
}

const std::vector<ELEMENT>& LibraryElements()
{
    // Listed once per open document; the queue's order is the breadth-first order the list promises.
    std::vector<ELEMENT>& libraries = g_Libraries.elements;
    if (g_Libraries.listed)
    {
        return libraries;
    }
    g_Libraries.listed = true;
    std::vector<daeElement*> queue;
    if (g_Root)
    {
        queue.push_back(g_Root);
    }
    for (size_t head = 0; head < queue.size(); ++head)
    {
        daeTArray<daeSmartRef<daeElement>> children = queue[head]->getChildren();
        for (size_t i = 0; i < children.getCount(); ++i)
        {
            const std::string_view name = children[i]->getElementName();
            if (name.size() > 8 && name.compare(0, 8, "library_") == 0)
            {
                libraries.push_back(Handle(children[i]));
            }
            queue.push_back(children[i]);
        }
    }
    return libraries;
}
