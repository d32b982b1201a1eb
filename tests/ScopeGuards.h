#pragma once
#include <utility>

// What a test changes in the program's shared state (App()'s scanners, windows
// and flags) comes back however the test ends: an ASSERT that returns early
// must not leave App() pointing at the test's freed objects for the next test.

// Gives `target` the test's value while it lives, then the old one back.
template <class T>
class ScopedValue
{
public:
    ScopedValue(T& target, T value)
        : m_target(target), m_saved(std::move(target))
    {
        m_target = std::move(value);
    }
    ~ScopedValue() { m_target = std::move(m_saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_target;
    T m_saved;
};

// Runs `undo` when it goes: a test's clean-up that must run on every way out.
template <class F>
class AtExit
{
public:
    explicit AtExit(F undo)
        : m_undo(std::move(undo))
    {
    }
    ~AtExit() { m_undo(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F m_undo;
};
