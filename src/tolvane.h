// The benchmark driver: the whole run, and the pass that it times.
#pragma once

namespace tolvane {

// Announces, calibrates, times the passes and prints the index. Returns the
// exit status: 0 once the report is written, 1 when standard output fails.
int run();

// A draw of the generator as an input in [0, 1], rounded to single
// precision: the 64 largest draws give exactly 1.
float input(int draw);

// One benchmark pass over the workspace: 25, 25, 49, 49 and 7x7 floats.
void pass(float *coarse, float *coarse_sorted, float *fine, float *fine_sorted,
          float *mat);

}  // namespace tolvane
