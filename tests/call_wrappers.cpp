// SPDX-License-Identifier: MIT
// The wrappers of every routine in wrapped_routines.cmake.
#include "call_wrappers.h"

#include "wrappers.inc"
