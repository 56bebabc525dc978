// The --chart mode of quellform-flow: tables of earlier runs drawn as pictures.
#pragma once

#include <cstdio>

#include "tools/flow/options.h"

namespace qf::flow {

// The --chart mode: atlas tables give the heat map of write_atlas_plot(); single-run tables
// (labelled with their file names without directory and .csv) give write_flow_chart().
// Writes opts.chart_path.
int run_chart(const options& opts, std::FILE* err);

}  // namespace qf::flow
