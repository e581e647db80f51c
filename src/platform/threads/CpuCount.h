#pragma once
// How many processors this process may run on: the CPUs of its affinity mask (a container's or
// taskset's limit), not all the machine has. Worker counts follow this, so that under a limit of
// four CPUs no seven workers share them.

namespace quillo::threads {

// At least 1.
unsigned UsableCpuCount();

} // namespace quillo::threads
