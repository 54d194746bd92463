// The read-ahead of number arrays (see read_ahead.h): one worker thread, made at the first start and kept for the
// process, and the arrays of the load that started it. Each array is cut at white space into parts of a few
// thousand numbers, so that the two threads share even a document whose numbers are nearly all in one array. A
// part has a state that the threads move on with atomic exchanges: the import's claim of a part costs no lock.
#include "import/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <emmintrin.h>

#include "import/element.h"

namespace
{

// Fewer bytes of arrays than this are all read by the import: waking the worker and handing the arrays over would
// cost about what it saves.
constexpr size_t kLeastReadAheadBytes = 64 << 10;
// At most this many bytes of arrays are read ahead in one load; the import reads the rest itself, so the numbers
// held ahead of it stay bounded however large the document (a byte of text makes at most two bytes of numbers).
constexpr size_t kMostReadAheadBytes = 32 << 20;
// Bytes of text in a part (about four thousand numbers): small enough for the threads to meet near the middle of
// one large array.
constexpr size_t kPartBytes = 32 << 10;
// The worker reads a part in pieces of this many numbers and stops between them when the load ends: the load
// waits for it at most that long.
constexpr size_t kPieceNumbers = 512;

enum PART_STATE : unsigned char
{
    kUnread,  // neither thread has begun it (or the worker gave it up when told to stop)
    kReading, // the worker is reading it
    kRead,    // the worker has read it; the import may take it
    kTaken,   // the import took it or reads it itself
};

// Text [from, to) of an array, from just after white space (or the start) to just after white space (or the end),
// so that its tokens are whole.
template <typename T> struct PART
{
    size_t from = 0;
    size_t to = 0;
    std::atomic<unsigned char> state{kUnread};
    READ_NUMBERS<T> numbers;
};

template <typename T> struct ARRAY
{
    std::string_view text;
    std::unique_ptr<PART<T>[]> parts;
    size_t partCount = 0;
    bool taken = false; // only the import reads and writes it
};

size_t ReadNumbers(NUMBER_STREAM& stream, float* values, size_t count)
{
    return stream.ReadFloats(values, count);
}

size_t ReadNumbers(NUMBER_STREAM& stream, int* values, size_t count)
{
    return stream.ReadInts(values, count);
}

// A part's numbers as a stream over the whole text reads them from the part's start: its tokens, up to the first
// that does not read. Read in pieces, between which the worker stops when told to; false when it stopped.
template <typename T> bool ReadPart(std::string_view text, PART<T>* part, const std::atomic<bool>& stop)
{
    READ_NUMBERS<T>& numbers = part->numbers;
    numbers.tokens = NUMBER_STREAM(text.substr(part->from, part->to - part->from)).CountTokens();
    numbers.values.resize(numbers.tokens);
    NUMBER_STREAM stream(text, part->from);
    size_t done = 0;
    while (done < numbers.tokens)
    {
        if (stop.load(std::memory_order_relaxed))
        {
            return false;
        }
        const size_t wanted = std::min(kPieceNumbers, numbers.tokens - done);
        const size_t got = ReadNumbers(stream, numbers.values.data() + done, wanted);
        done += got;
        if (got < wanted)
        {
            break;
        }
    }
    numbers.values.resize(done);
    return true;
}

// The offsets at which text is cut: after the first white space at or past each multiple of kPartBytes.
std::vector<size_t> Cuts(std::string_view text)
{
    std::vector<size_t> cuts{0};
    for (size_t at = kPartBytes; at < text.size(); at = cuts.back() + kPartBytes)
    {
        const size_t space = text.find_first_of(" \t\n\v\f\r", at);
        if (space == std::string_view::npos || space + 1 >= text.size())
        {
            break;
        }
        cuts.push_back(space + 1);
    }
    cuts.push_back(text.size());
    return cuts;
}

template <typename T> void MakeParts(std::string_view text, ARRAY<T>* array)
{
    const std::vector<size_t> cuts = Cuts(text);
    array->text = text;
    array->partCount = cuts.size() - 1;
    array->parts.reset(new PART<T>[array->partCount]);
    for (size_t i = 0; i < array->partCount; ++i)
    {
        array->parts[i].from = cuts[i];
        array->parts[i].to = cuts[i + 1];
    }
}

// Reads the part here when the worker has not begun it; false when the worker has it.
template <typename T> bool ReadUnlessBegun(std::string_view text, PART<T>* part)
{
    static const std::atomic<bool> kNeverStop{false};
    unsigned char unread = kUnread;
    if (!part->state.compare_exchange_strong(unread, kTaken, std::memory_order_acquire))
    {
        return false;
    }
    ReadPart(text, part, kNeverStop);
    return true;
}

// Waits for a part the worker has: it needs a fraction of the time a sleep and a wake-up would, so the import
// waits on the spot. A part the worker gave up, told to stop, is read here.
template <typename T> void AwaitPart(std::string_view text, PART<T>* part)
{
    for (unsigned spins = 1;; ++spins)
    {
        const unsigned char state = part->state.load(std::memory_order_acquire);
        if (state == kRead || state == kTaken || (state == kUnread && ReadUnlessBegun(text, part)))
        {
            return;
        }
        _mm_pause();
        if (spins % 1024 == 0)
        {
            std::this_thread::yield(); // in case the worker lost its processor to another process
        }
    }
}

// The whole array from its parts in order, up to the first number that did not read. The parts the worker has
// not begun are read first, the ones it has are waited for after: the import waits only when nothing is left to
// read.
template <typename T> void Gather(ARRAY<T>* array, READ_NUMBERS<T>* numbers)
{
    for (size_t i = 0; i < array->partCount; ++i)
    {
        ReadUnlessBegun(array->text, &array->parts[i]);
    }
    size_t values = 0;
    size_t parts = 0; // the parts whose numbers are kept: up to the first that stops short
    numbers->tokens = 0;
    for (bool complete = true; complete && parts < array->partCount; ++parts)
    {
        PART<T>& part = array->parts[parts];
        AwaitPart(array->text, &part);
        numbers->tokens += part.numbers.tokens;
        values += part.numbers.values.size();
        complete = part.numbers.values.size() == part.numbers.tokens;
    }
    for (size_t i = parts; i < array->partCount; ++i)
    {
        const PART<T>& part = array->parts[i];
        numbers->tokens += NUMBER_STREAM(array->text.substr(part.from, part.to - part.from)).CountTokens();
    }
    if (array->partCount == 1)
    {
        numbers->values = std::move(array->parts[0].numbers.values);
        return;
    }
    numbers->values.clear();
    numbers->values.reserve(values);
    for (size_t i = 0; i < parts; ++i)
    {
        std::vector<T>& read = array->parts[i].numbers.values;
        numbers->values.insert(numbers->values.end(), read.begin(), read.end());
        std::vector<T>().swap(read); // the array is held once, not twice, for the rest of the load
    }
}

class WORKER
{
public:
    ~WORKER()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_one();
        if (thread.joinable())
        {
            thread.join();
        }
    }

    void Start(const std::vector<NUMBER_TEXT>& texts)
    {
        End();
        for (const NUMBER_TEXT& text : texts)
        {
            const bool isFloats = text.kind == NUMBER_KIND::Floats;
            order.push_back({isFloats, isFloats ? floats.size() : ints.size()});
            if (isFloats)
            {
                floats.emplace_back();
                MakeParts(text.text, &floats.back());
            }
            else
            {
                ints.emplace_back();
                MakeParts(text.text, &ints.back());
            }
        }
        if (!thread.joinable())
        {
            thread = std::thread([this] { Run(); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            busy = true;
        }
        wake.notify_one();
    }

    void Await()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !busy; });
    }

    void End()
    {
        stop.store(true, std::memory_order_relaxed);
        Await();
        stop.store(false, std::memory_order_relaxed);
        floats.clear();
        ints.clear();
        order.clear();
    }

    template <typename T> bool Take(std::string_view text, READ_NUMBERS<T>* numbers)
    {
        ARRAY<T>* array = Find(Arrays<T>(), text);
        if (array == nullptr || array->taken)
        {
            return false; // not read ahead, or asked for again: the caller reads it
        }
        array->taken = true;
        Gather(array, numbers);
        return true;
    }

private:
    template <typename T> std::vector<ARRAY<T>>& Arrays();

    // The array of exactly this text; the arrays are in document order, so by address.
    template <typename T> static ARRAY<T>* Find(std::vector<ARRAY<T>>& arrays, std::string_view text)
    {
        const auto found =
            std::lower_bound(arrays.begin(), arrays.end(), text.data(),
                             [](const ARRAY<T>& array, const char* at) { return array.text.data() < at; });
        return found != arrays.end() && found->text.data() == text.data() && found->text.size() == text.size()
                   ? &*found
                   : nullptr;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return busy || quit; });
            if (quit)
            {
                return;
            }
            lock.unlock();
            ReadAll();
            lock.lock();
            busy = false;
            done.notify_all();
        }
    }

    // The parts in document order, skipping those the import took.
    void ReadAll()
    {
        for (size_t a = 0; a < order.size() && !stop.load(std::memory_order_relaxed); ++a)
        {
            if (order[a].floats)
            {
                ReadAll(&floats[order[a].index]);
            }
            else
            {
                ReadAll(&ints[order[a].index]);
            }
        }
    }

    template <typename T> void ReadAll(ARRAY<T>* array)
    {
        for (size_t i = 0; i < array->partCount && !stop.load(std::memory_order_relaxed); ++i)
        {
            PART<T>& part = array->parts[i];
            unsigned char unread = kUnread;
            if (part.state.compare_exchange_strong(unread, kReading, std::memory_order_acquire))
            {
                const bool read = ReadPart(array->text, &part, stop);
                part.state.store(read ? kRead : kUnread, std::memory_order_release);
            }
        }
    }

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;  // the worker waits here for a start or the end of the process
    std::condition_variable done;  // End waits here for the worker to stop
    bool busy = false;             // the worker has arrays to read (guarded by mutex)
    bool quit = false;             // the process is ending (guarded by mutex)
    std::atomic<bool> stop{false}; // the load is ending: the worker stops before its next part
    // The arrays of the load, each kind in document order; changed only while the worker is not busy.
    std::vector<ARRAY<float>> floats;
    std::vector<ARRAY<int>> ints;
    struct ARRAY_AT
    {
        bool floats;
        size_t index;
    };
    std::vector<ARRAY_AT> order; // both kinds together, in document order
};

template <> std::vector<ARRAY<float>>& WORKER::Arrays<float>()
{
    return floats;
}

template <> std::vector<ARRAY<int>>& WORKER::Arrays<int>()
{
    return ints;
}

WORKER& Worker()
{
    static WORKER worker;
    return worker;
}

// The texts that are read ahead: all of them when they add up to enough bytes, then only up to the bound.
std::vector<NUMBER_TEXT> Chosen(std::vector<NUMBER_TEXT> texts)
{
    size_t bytes = 0;
    size_t kept = 0;
    while (kept < texts.size() && bytes + texts[kept].text.size() <= kMostReadAheadBytes)
    {
        bytes += texts[kept++].text.size();
    }
    texts.resize(bytes < kLeastReadAheadBytes ? 0 : kept);
    return texts;
}

} // namespace

void StartReadAhead(std::vector<NUMBER_TEXT> texts)
{
    texts = Chosen(std::move(texts));
    if (texts.empty())
    {
        EndReadAhead();
        return;
    }
    Worker().Start(texts);
}

void AwaitReadAhead()
{
    Worker().Await();
}

void EndReadAhead()
{
    Worker().End();
}

bool TakeReadAhead(std::string_view text, READ_NUMBERS<float>* numbers)
{
    return Worker().Take(text, numbers);
}

bool TakeReadAhead(std::string_view text, READ_NUMBERS<int>* numbers)
{
    return Worker().Take(text, numbers);
}

template <typename T> WHOLE_TEXT<T>::WHOLE_TEXT(std::string_view text) : stream(text)
{
    READ_NUMBERS<T> numbers;
    if (TakeReadAhead(text, &numbers))
    {
        tokens = numbers.tokens;
        ahead = std::move(numbers);
    }
}

template <typename T> size_t WHOLE_TEXT<T>::Tokens()
{
    if (!tokens)
    {
        tokens = stream.CountTokens();
    }
    return *tokens;
}

template <typename T> std::vector<T> WHOLE_TEXT<T>::Read(size_t most)
{
    if (ahead)
    {
        ahead->values.resize(std::min(most, ahead->values.size()));
        return std::move(ahead->values);
    }
    std::vector<T> values(most);
    values.resize(ReadNumbers(stream, values.data(), most));
    return values;
}

template <typename T> size_t WHOLE_TEXT<T>::ReadInto(T* values, size_t most)
{
    if (ahead)
    {
        const size_t count = std::min(most, ahead->values.size());
        std::copy(ahead->values.begin(), ahead->values.begin() + long(count), values);
        return count;
    }
    return ReadNumbers(stream, values, most);
}

template class WHOLE_TEXT<float>;
template class WHOLE_TEXT<int>;
