// The number arrays of the open document read on a second thread while the import walks the document. The arrays
// take about a third of a large document's load; the walk, the vertex tables and the animation baking take the
// rest, and they need the arrays one at a time. Each array is cut into parts at white space. A worker reads the
// parts in document order, running ahead of the import, and the import reads the parts of the array it needs
// that the worker has not begun: each part is read once, by whichever thread gets to it first, and the import
// waits only for a part the worker is in the middle of. Both threads read with NUMBER_STREAM over the whole text,
// so what the import is given is what it would have read itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "import/element.h"

enum class NUMBER_KIND : unsigned char
{
    Floats, // read as NUMBER_STREAM::ReadFloats reads them
    Ints,   // read as NUMBER_STREAM::ReadInts reads them
};

// One array: the whole character data of its element, a view into the open document.
struct NUMBER_TEXT
{
    std::string_view text;
    NUMBER_KIND kind;
};

// The whole text read from its start: the numbers up to the first token that does not read, and how many
// white-space separated tokens the text holds (NUMBER_STREAM::CountTokens).
template <typename T> struct READ_NUMBERS
{
    std::vector<T> values;
    size_t tokens = 0;
};

// The open document's long number arrays (the text of each `float_array`, `p`, `v` and `vcount` that the document
// reader set apart from the markup), in document order; empty from a reader that sets none apart.
std::vector<NUMBER_TEXT> LongNumberTexts();

// Starts reading the texts (in document order) on the worker, after ending what an earlier start left. Texts are
// read ahead only while they add up to enough bytes for the worker to pay for waking it, and only up to a bound
// on what they may hold, so a document of huge arrays holds no more read ahead than the bound. The texts must stay
// valid until EndReadAhead.
void StartReadAhead(std::vector<NUMBER_TEXT> texts);
// Waits until the worker has gone through every part (tests use it to have the worker's reading taken).
void AwaitReadAhead();
// Stops the worker (it finishes at most a few hundred numbers), waits until it has, and frees what was not taken.
void EndReadAhead();
// The text's numbers, when the read-ahead holds the text: the parts the worker read, and the others read here
// (waiting only for a part the worker is in the middle of). False when it does not hold the text, or handed it
// over before: the caller then reads the text itself.
bool TakeReadAhead(std::string_view text, READ_NUMBERS<float>* numbers);
bool TakeReadAhead(std::string_view text, READ_NUMBERS<int>* numbers);

// The numbers of a whole text read from its start, as a new NUMBER_STREAM over it reads them (ReadFloats for float,
// ReadInts for int): the read-ahead's when it holds the text, else read on the spot.
template <typename T> class WHOLE_TEXT
{
public:
    explicit WHOLE_TEXT(std::string_view text);
    WHOLE_TEXT(const WHOLE_TEXT&) = delete;
    WHOLE_TEXT& operator=(const WHOLE_TEXT&) = delete;

    // NUMBER_STREAM::CountTokens of the text.
    size_t Tokens();
    // The first numbers, at most `most`, up to the first that does not read. Either reading is done once.
    std::vector<T> Read(size_t most);
    // The same into values (room for `most`); returns how many were read.
    size_t ReadInto(T* values, size_t most);

private:
    std::optional<READ_NUMBERS<T>> ahead; // what the read-ahead had read
    std::optional<size_t> tokens;
    NUMBER_STREAM stream;
};
