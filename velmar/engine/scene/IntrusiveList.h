#pragma once

#include <cstdint>

// The link member a node carries for one intrusive list.
template <class T>
struct IntrusiveLink {
    T* previous = nullptr;
    T* next = nullptr;
};

// A list threaded through a link member of its nodes: appending and removing
// are constant time, allocate nothing and are no-ops when already done.
template <class T>
class IntrusiveList {
public:
    using Link = IntrusiveLink<T> T::*;

    // constexpr so that the process-wide lists exist before any static initialiser runs.
    explicit constexpr IntrusiveList(Link link) : link(link) {}
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool contains(const T* node) const { return (node->*link).next != nullptr || node == last; }

    void append(T* node)
    {
        if (contains(node))
            return;
        IntrusiveLink<T>& l = node->*link;
        l.previous = last;
        l.next = nullptr;
        if (last)
            (last->*link).next = node;
        else
            first = node;
        last = node;
        ++count;
    }

    void remove(T* node)
    {
        if (!contains(node))
            return;
        IntrusiveLink<T>& l = node->*link;
        if (l.previous)
            (l.previous->*link).next = l.next;
        else
            first = l.next;
        if (l.next)
            (l.next->*link).previous = l.previous;
        else
            last = l.previous;
        l.previous = nullptr;
        l.next = nullptr;
        --count;
    }

    // Forgets every node, clearing their links.
    void clear()
    {
        while (first)
            remove(first);
    }

    T* getFirst() const { return first; }
    T* getLast() const { return last; }
    int32_t getCount() const { return count; }
    T* getNext(const T* node) const { return (node->*link).next; }

private:
    Link link;
    T* first = nullptr;
    T* last = nullptr;
    int32_t count = 0;
};
