// SPDX-License-Identifier: MIT
#include "tolvane.h"

// Arguments are ignored: the benchmark has no options.
int main() { return tolvane::run(); }
