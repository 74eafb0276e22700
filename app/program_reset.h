// Every piece of the program's static data back to its value at load, for
// running the program more than once in one process (tests, fuzzing). The
// program itself relies on its data being fresh when DOS loads it.
#pragma once

void ResetProgramState();
