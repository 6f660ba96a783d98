#pragma once

#include "loadUtil.h"

// Opens opt.count signed-on links, prints "ready" once all are signed on, then
// for the k-th "broadcast:" that every link has received prints
// "got k t1 t2 ..." (monotonic ns of each link's arrival). Ends when stdin closes.
int runWorker(const Options &opt);
