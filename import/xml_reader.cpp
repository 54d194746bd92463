// The engine's own document reader: the file is read into one buffer and parsed in place by pugixml, so element
// names, attribute values and character data are views into that buffer and nothing is copied or converted
// until the import reads it. The long texts (the number arrays) are lifted out before the parse and kept where
// they were read (import/long_texts.h). One walk over the tree makes a record per element (name, parent, first
// child, next sibling, lifted text), which is what the import is handed, and an index of the elements' ids that
// answers url references.
#include "import/element.h"

#include <fcntl.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <memory>

#include "import/long_texts.h"
#include "import/regular_file.h"

// What the reader hands out as an element: one record per element of the open document, in document order, with
// its name's length and its links to the nearest elements. The import asks for names, children and siblings over
// and over; answering from the record spares a call into the parser's library per step, the skipping of text
// nodes and the measuring of the name each time.
struct ELEMENT_NODE
{
    pugi::xml_node_struct* node;
    const char* name;
    uint32_t nameLength;
    uint32_t parent;      // record index; kNoElement for the root
    uint32_t firstChild;  // record index of the first child element; kNoElement when none
    uint32_t nextSibling; // record index of the next element of the same parent; kNoElement when none
    uint32_t liftedText;  // index of the element's text among the open document's lifted texts; kNoText when none
};

namespace
{

constexpr uint32_t kNoElement = UINT32_MAX;
constexpr uint32_t kNoText = UINT32_MAX;

// The ids of the open document: the elements holding one, in document order, and an open-addressing table over
// them. Its storage is kept from one document to the next, so a load allocates nothing for it once a document of
// its size has been read.
class ID_INDEX
{
public:
    void Clear()
    {
        entries.clear();
        slots.clear();
    }
    void Add(std::string_view id, ELEMENT element) { entries.push_back({id, element, Hash(id), kNone, kNone}); }
    // Builds the table over the entries added since Clear: the first entry of each id goes into the table, the
    // others are chained behind it in document order.
    void Build();
    ELEMENT First(std::string_view id) const
    {
        const uint32_t first = Find(id);
        return first == kNone ? nullptr : entries[first].element;
    }
    std::vector<ELEMENT> All(std::string_view id) const
    {
        std::vector<ELEMENT> all;
        for (uint32_t at = Find(id); at != kNone; at = entries[at].nextSame)
        {
            all.push_back(entries[at].element);
        }
        return all;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct ENTRY
    {
        std::string_view id;
        ELEMENT element;
        uint64_t hash;
        uint32_t nextSame; // the next entry with this id, in document order
        uint32_t lastSame; // of an id's first entry: the last entry with its id
    };
    // FNV-1a: ids are short, and this reads each byte once.
    static uint64_t Hash(std::string_view id)
    {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : id)
        {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        return hash;
    }
    // The first entry of id, or kNone.
    uint32_t Find(std::string_view id) const
    {
        if (slots.empty())
        {
            return kNone;
        }
        const uint64_t hash = Hash(id);
        for (size_t at = hash & mask;; at = (at + 1) & mask)
        {
            const uint32_t entry = slots[at];
            if (entry == kNone || (entries[entry].hash == hash && entries[entry].id == id))
            {
                return entry;
            }
        }
    }
    std::vector<ENTRY> entries;
    std::vector<uint32_t> slots; // entry indices, kNone where empty; at least twice as many as entries
    size_t mask = 0;             // slots.size() - 1 (a power of two)
};

void ID_INDEX::Build()
{
    size_t size = 16;
    while (size < 2 * entries.size())
    {
        size *= 2;
    }
    slots.assign(size, kNone);
    mask = size - 1;
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        ENTRY& entry = entries[i];
        for (size_t at = entry.hash & mask;; at = (at + 1) & mask)
        {
            const uint32_t held = slots[at];
            if (held == kNone)
            {
                slots[at] = i;
                entry.lastSame = i;
                break;
            }
            if (entries[held].hash == entry.hash && entries[held].id == entry.id)
            {
                entries[entries[held].lastSame].nextSame = i;
                entries[held].lastSame = i;
                break;
            }
        }
    }
}

// The open document and what is built over it. Replaced by each OpenColladaFile; the elements handed out point
// into it.
struct OPEN_DOCUMENT
{
    std::unique_ptr<char[]> text;   // the file; parsed in place (pugixml writes the ends of names and values)
                                    // unless long texts were lifted out of it
    std::vector<LONG_TEXT> texts;   // the texts lifted out, which stay where they are in text
    std::unique_ptr<char[]> markup; // text without the lifted texts, parsed in place instead; null when none
    pugi::xml_document tree;
    std::vector<ELEMENT> libraries; // "library_..." elements, shallowest first, in document order within a depth
};

// The element records and the id index of the open document (empty when none is open); their storage is kept
// from one document to the next.
std::vector<ELEMENT_NODE> g_Elements;
ID_INDEX g_Ids;
std::unique_ptr<OPEN_DOCUMENT> g_OpenDocument;
OPEN_TIMING g_OpenTiming;

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

pugi::xml_node Node(ELEMENT element)
{
    return pugi::xml_node(element->node);
}

ELEMENT Handle(uint32_t index)
{
    return index == kNoElement ? nullptr : &g_Elements[index];
}

// Reads the whole file; false when it is not a regular file or cannot be opened or read. Plain descriptor calls:
// a stdio stream would allocate its own buffer and seek twice to learn the size, a noticeable part of loading a
// small document. The size is the one the check for a regular file found; the open does not wait, should the
// path have become a fifo since.
bool ReadFile(const std::string& path, OPEN_DOCUMENT* document, size_t* size, std::string* why)
{
    if (!FindRegularFile(path, size, why))
    {
        return false;
    }
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
    {
        *why = "the file cannot be opened";
        return false;
    }
    document->text.reset(new char[*size + 1]);
    size_t done = 0;
    bool read = true;
    while (read && done < *size)
    {
        const ssize_t got = ::read(file, document->text.get() + done, *size - done);
        read = got > 0 || (got < 0 && errno == EINTR);
        done += got > 0 ? size_t(got) : 0;
    }
    close(file);
    if (!read)
    {
        *why = "the file cannot be read";
    }
    return read;
}

// "library_" and more, compared as one eight-byte word rather than by a call into the C library per element.
bool IsLibraryName(const ELEMENT_NODE& record)
{
    return record.nameLength > 8 && std::memcmp(record.name, "library_", 8) == 0;
}

// Gives each lifted text to the record of the element the parser made of its start tag; false when a text has no
// such element, as when the search for texts took something in a comment for a start tag. A start tag the parser
// accepted ends where the search says (both take quoted values alike), and in the markup an end tag follows it,
// which can only close it: the element holds nothing but its text, as in the whole document. The records are in
// document order, the order of the texts, so each record is compared with the next text only.
bool MatchLiftedTexts(const OPEN_DOCUMENT& document)
{
    const std::vector<LONG_TEXT>& texts = document.texts;
    const char* markup = document.markup.get();
    size_t next = 0;
    size_t lifted = 0; // bytes of the texts before the next one
    for (ELEMENT_NODE& record : g_Elements)
    {
        if (next == texts.size())
        {
            break;
        }
        if (record.name == markup + (texts[next].nameAt - lifted))
        {
            record.liftedText = uint32_t(next);
            lifted += texts[next++].length;
        }
    }
    return next == texts.size();
}

// A new record for the element node below the record parent; returns its index.
uint32_t AddRecord(pugi::xml_node node, uint32_t parent)
{
    const char* name = node.name();
    g_Elements.push_back(
        {node.internal_object(), name, uint32_t(std::strlen(name)), parent, kNoElement, kNoElement, kNoText});
    return uint32_t(g_Elements.size() - 1);
}

// Makes the records of the elements below the root, in document order, during the parser library's own walk over
// its tree (iterative, so any nesting is safe): one call per node, where a walk through the node accessors took a
// dozen calls per element, most of the index's time. An element's parent is the last element met one level up, and
// its previous sibling the last one met at its level since then.
class RECORD_WALKER : public pugi::xml_tree_walker
{
public:
    RECORD_WALKER(uint32_t root, std::vector<std::pair<int, uint32_t>>* libraryDepths) : libraryDepths(libraryDepths)
    {
        static std::vector<uint32_t> kept(kMaxElementDepth + 2);
        lastAtLevel = kept.data();
        lastAtLevel[1] = root;
        lastAtLevel[2] = kNoElement;
    }
    bool tooDeep = false;

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() != pugi::node_element)
        {
            return true;
        }
        const int level = depth() + 2; // the root is level 1
        if (level > kMaxElementDepth)
        {
            tooDeep = true;
            return false;
        }
        const uint32_t parent = lastAtLevel[level - 1];
        const uint32_t record = AddRecord(node, parent);
        const uint32_t previous = lastAtLevel[level];
        if (previous != kNoElement)
        {
            g_Elements[previous].nextSibling = record;
        }
        else
        {
            g_Elements[parent].firstChild = record;
        }
        lastAtLevel[level] = record;
        lastAtLevel[level + 1] = kNoElement;
        if (IsLibraryName(g_Elements[record]))
        {
            libraryDepths->push_back({level, record});
        }
        return true;
    }

private:
    uint32_t* lastAtLevel; // by level, 1 to kMaxElementDepth + 1
    std::vector<std::pair<int, uint32_t>>* libraryDepths;
};

// Checks the depth limit and makes the records of the elements; then the records' ids are indexed and the library
// elements listed in the order a breadth-first walk would meet them.
bool IndexElements(OPEN_DOCUMENT* document, pugi::xml_node root, std::string* why)
{
    static std::vector<std::pair<int, uint32_t>> libraryDepths; // depth (the root is 1), record; in document order
    libraryDepths.clear();
    // The root is the COLLADA element, never a library.
    RECORD_WALKER walker(AddRecord(root, kNoElement), &libraryDepths);
    root.traverse(walker);
    if (walker.tooDeep)
    {
        *why = "elements are nested deeper than " + std::to_string(kMaxElementDepth) + " levels";
        return false;
    }
    for (const ELEMENT_NODE& element : g_Elements)
    {
        const char* id = pugi::xml_node(element.node).attribute("id").value();
        if (*id)
        {
            g_Ids.Add(id, &element);
        }
    }
    g_Ids.Build();
    std::stable_sort(libraryDepths.begin(), libraryDepths.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [libraryDepth, library] : libraryDepths)
    {
        document->libraries.push_back(Handle(library));
    }
    return true;
}

// Every load allocates and frees the same large blocks (the file's text, the tree, the vertex arrays). By default
// the C library hands blocks of a few hundred kilobytes back to the system when they are freed, so each load
// paid again for fresh, zero-filled pages: about a fifth of a load's time went to page faults. Once, at the
// first load, the library is told to keep freed memory in the heap for the next load instead.
void KeepFreedMemoryForTheNextLoad()
{
#if defined(__GLIBC__)
    static const bool kept = []
    {
        constexpr int kLargestKeptBlock = 64 << 20; // bytes; larger blocks still map pages of their own
        constexpr int kHeldAtTheTop = 256 << 20;    // bytes of free heap kept before any is returned
        return mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock) == 1 && mallopt(M_TRIM_THRESHOLD, kHeldAtTheTop) == 1;
    }();
    (void)kept;
#endif
}

// Lifts the document's long texts out of its text: returns the size of the markup left, or 0 (no markup made,
// no texts kept) when the texts are less than half of the document. Copying the markup of such a document would
// cost more than the parser's scan of its texts.
size_t LiftLongTexts(OPEN_DOCUMENT* document, size_t size)
{
    const std::string_view whole(document->text.get(), size);
    FindLongTexts(whole, &document->texts);
    size_t lifted = 0;
    for (const LONG_TEXT& text : document->texts)
    {
        lifted += text.length;
    }
    if (lifted < size / 2)
    {
        document->texts.clear();
        return 0;
    }
    document->markup.reset(new char[size - lifted]);
    return CopyWithoutTexts(whole, document->texts, document->markup.get());
}

// Parses buffer (the document's text or its markup) in place into the document's tree and makes the element
// records and the id index over it; false, with *why, when it is not a COLLADA document as the reader takes one
// or the lifted texts do not match the elements the parser made.
bool ParseAndIndex(OPEN_DOCUMENT* document, char* buffer, size_t size, std::string* why)
{
    g_Elements.clear();
    g_Ids.Clear();
    document->libraries.clear();
    // Character data is kept inside its element (parse_embed_pcdata), which spares a node per text. The encoding
    // is detected from a byte-order mark or the first bytes, so UTF-16 documents are converted to UTF-8.
    const unsigned options = pugi::parse_default | pugi::parse_embed_pcdata;
    pugi::xml_parse_result parsed = document->tree.load_buffer_inplace(buffer, size, options);
    if (!parsed)
    {
        *why = std::string("not well-formed XML (") + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ")";
        return false;
    }
    pugi::xml_node root = document->tree.document_element();
    if (std::strcmp(root.name(), "COLLADA") != 0)
    {
        *why = root ? std::string("not a COLLADA document (its root element is ") + root.name() + ")"
                    : std::string("not a COLLADA document (no root element)");
        return false;
    }
    if (!IndexElements(document, root, why))
    {
        return false;
    }
    if (!document->texts.empty() && !MatchLiftedTexts(*document))
    {
        *why = "the lifted texts do not match the parsed elements";
        return false;
    }
    return true;
}

} // namespace

OPEN_TIMING LastOpenTiming()
{
    return g_OpenTiming;
}

ELEMENT OpenColladaFile(const std::string& path, std::string* why)
{
    KeepFreedMemoryForTheNextLoad();
    g_OpenDocument.reset();
    g_OpenTiming = OPEN_TIMING();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::unique_ptr<OPEN_DOCUMENT> document(new OPEN_DOCUMENT);
    size_t size = 0;
    if (!ReadFile(path, document.get(), &size, why))
    {
        return nullptr;
    }
    g_OpenTiming.readMs = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    const size_t markupSize = LiftLongTexts(document.get(), size);
    bool parsed = document->markup && ParseAndIndex(document.get(), document->markup.get(), markupSize, why);
    if (!parsed)
    {
        // No texts were lifted, or the parser did not agree with the search for them (or the document is broken,
        // which is then reported at its own byte): the document is parsed as it was read.
        document->texts.clear();
        document->markup.reset();
        why->clear();
        parsed = ParseAndIndex(document.get(), document->text.get(), size, why);
    }
    if (!parsed)
    {
        return nullptr;
    }
    g_OpenDocument = std::move(document);
    g_OpenTiming.parseMs = MillisecondsSince(start);
    return Handle(0);
}

const std::vector<ELEMENT>& LibraryElements()
{
    static const std::vector<ELEMENT> kNone;
    return g_OpenDocument ? g_OpenDocument->libraries : kNone;
}

std::string_view ElementName(ELEMENT element)
{
    return element ? std::string_view(element->name, element->nameLength) : std::string_view();
}

ELEMENT ParentElement(ELEMENT element)
{
    return element ? Handle(element->parent) : nullptr;
}

ELEMENT FirstChildElement(ELEMENT element)
{
    return element ? Handle(element->firstChild) : nullptr;
}

ELEMENT NextSiblingElement(ELEMENT element)
{
    return element ? Handle(element->nextSibling) : nullptr;
}

std::string_view ElementAttribute(ELEMENT element, const char* name)
{
    return element ? std::string_view(Node(element).attribute(name).value()) : std::string_view();
}

std::string_view ElementText(ELEMENT element)
{
    if (!element)
    {
        return std::string_view();
    }
    if (element->liftedText != kNoText)
    {
        const LONG_TEXT& text = g_OpenDocument->texts[element->liftedText];
        return std::string_view(g_OpenDocument->text.get() + text.textAt, text.length);
    }
    return std::string_view(Node(element).child_value());
}

ELEMENT ResolveUrl(ELEMENT instance)
{
    const std::string_view url = ElementAttribute(instance, "url");
    if (url.size() < 2 || url[0] != '#' || !g_OpenDocument)
    {
        return nullptr;
    }
    return g_Ids.First(url.substr(1));
}

std::vector<ELEMENT> ElementsWithId(std::string_view id)
{
    return g_OpenDocument ? g_Ids.All(id) : std::vector<ELEMENT>();
}
