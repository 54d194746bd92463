// The engine's intrusive singly linked lists: a first element and a count, elements linked through their own
// `next` field and appended at the end. Used for scene lists (actors), mesh parts and skeleton roots.
#pragma once

template <typename T> struct LIST
{
    T* first = nullptr;
    int count = 0;
};

// The element after item in its list; `next` may be declared on a base class (ACTOR::next).
template <typename T> T* NextInList(const T* item)
{
    return static_cast<T*>(item->next);
}

// Appends item (whose `next` must be null) at the end of list and counts it.
template <typename T> void AppendToList(LIST<T>* list, T* item)
{
    if (!list->first)
    {
        list->first = item;
    }
    else
    {
        T* last = list->first;
        while (last->next)
        {
            last = NextInList(last);
        }
        last->next = item;
    }
    ++list->count;
}
