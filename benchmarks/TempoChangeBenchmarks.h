#pragma once

/** The worst callbacks through each tempo change, after the benchmarks have run. */
void PrintTempoChangeTable();
