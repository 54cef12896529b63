// <coroutine>, or the same names from <experimental/coroutine> where the standard library has
// only that (the libc++ of emscripten 3.1, which clang 14 accepts as the C++20 names).
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
