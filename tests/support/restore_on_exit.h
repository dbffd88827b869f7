// Puts back what a test replaced engine-wide (a clock, a hook, a stand-in
// desktop) however the test ends: a failed assertion returns early, and the
// next test of a single-process run must not inherit the replacement.
#pragma once
#include <type_traits>
#include <utility>

// Runs `undo` when the scope ends.
template <class Undo>
class OnScopeExit {
public:
    explicit OnScopeExit(Undo undo) : undo_(std::move(undo)) {}
    ~OnScopeExit() { undo_(); }
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    Undo undo_;
};

// Gives `place` back the value it had when the guard was made; the second
// form also puts `replacement` there at once.
template <class T>
class RestoreOnExit {
public:
    explicit RestoreOnExit(T& place) : place_(place), saved_(place) {}
    RestoreOnExit(T& place, std::type_identity_t<T> replacement) : RestoreOnExit(place) { place_ = std::move(replacement); }
    ~RestoreOnExit() { place_ = saved_; }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    T& place_;
    T saved_;
};
