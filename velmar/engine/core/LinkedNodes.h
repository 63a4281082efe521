#pragma once

// Lists threaded through their nodes' own previous and next pointers; the
// owner keeps the first and the last node.

template <typename Node>
void linkAtEnd(Node* node, Node*& first, Node*& last)
{
    node->previous = last;
    node->next = nullptr;
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
}

template <typename Node>
void linkAtFront(Node* node, Node*& first, Node*& last)
{
    node->previous = nullptr;
    node->next = first;
    if (first != nullptr)
        first->previous = node;
    else
        last = node;
    first = node;
}

template <typename Node>
void unlinkNode(Node* node, Node*& first, Node*& last)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        first = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        last = node->previous;
    node->previous = node->next = nullptr;
}
