// Included first by every translation unit that does the library's arithmetic:
// the build must round every operation to binary64 on its own. The compile
// flags that guarantee it live in cmake/TarnwickCompileOptions.cmake;
// these checks turn a build that lost them into a compile error.
#pragma once

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "double arithmetic must be evaluated in double (SSE2 on 32-bit x86, not x87)"
#endif
#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "fast-math changes results: NaN, infinities and signed zeros are part of the contract"
#endif
