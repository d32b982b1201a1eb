#pragma once

// The singly linked record lists of the drive discovery: head, tail and the
// record's own next-pointer member.

template <typename T>
void AppendToList(T*& head, T*& tail, T* rec, T* T::*next)
{
    if (!head)
        head = rec;
    else
        tail->*next = rec;
    tail = rec;
}

template <typename T>
void FreeList(T*& head, T*& tail, T* T::*next)
{
    while (head) {
        T* following = head->*next;
        delete head;
        head = following;
    }
    tail = nullptr;
}
