// SPDX-License-Identifier: MIT
#include "stat.h"

#include "kernels.h"
#include "sink.h"

namespace tolvane {

// The statistics of v[0..n-1] (stat.h). Nobody reads them: they are work,
// and go to the sink.
void stat(const float *v, int n) {
  const Statistics s = statistics(v, n);
  keep(s.mean);
  keep(s.sd);
  keep(s.cv);
}

}  // namespace tolvane
