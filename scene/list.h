// The engine's intrusive singly linked lists: a first element and a count, elements linked through their own
// `next` field and appended at the end. Used for scene lists (actors), mesh parts and skeleton roots.
#pragma once

template <typename T> struct LIST
{
    T* first = nullptr;
    int count = 0;
    T* last = nullptr; // where the next append links, so that a document of many siblings is not built in n^2 steps
};

// The element after item in its list; `next` may be declared on a base class (ACTOR::next).
template <typename T> T* NextInList(const T* item)
{
    return static_cast<T*>(item->next);
}

// Appends item (whose `next` must be null) at the end of list and counts it. A list whose last element is not
// known (made from a first element alone) is walked once to find it.
template <typename T> void AppendToList(LIST<T>* list, T* item)
{
    if (!list->first)
    {
        list->first = item;
    }
    else
    {
        T* tail = list->last ? list->last : list->first;
        while (tail->next)
        {
            tail = NextInList(tail);
        }
        tail->next = item;
    }
    list->last = item;
    ++list->count;
}
