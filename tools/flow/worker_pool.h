// Worker processes for the atlas. The solver's state is program-wide and its routines are not
// reentrant, by design; each worker is therefore a fork of this process with its own copy of
// that state, running the single-threaded code of a single run untouched. Tasks (grid indices)
// go down one pipe per worker, results come back up another as fixed atlas_result records and
// are put back into task order, so what is handed on does not depend on how many workers there
// are or which finishes first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/flow/atlas_table.h"

namespace qf::flow {

// What a worker does with one task: runs the member of grid index `index` and gives its result
// (the pool sets result.index). Runs in the worker process.
using member_work = std::function<atlas_result(std::int64_t index)>;

// The tasks: `count` of them, the k-th (0 <= k < count) the grid index index_of(k).
struct pool_tasks {
  std::int64_t count = 0;
  std::function<std::int64_t(std::int64_t k)> index_of;
};

// Runs every task on min(jobs, tasks.count) worker processes, each calling `work`, and calls
// `emit` with each result in task order, counting them on `progress_stream` (progress.h).
// Returns "" or a one-line message if a worker could not be started or died, a result carries a
// picture_error (the first one to arrive ends the run), or `emit` returned false (the output is
// gone: the rest is not computed). When `watched` is given and becomes a pipe with no reader
// (reader_has_gone), the run ends at once as after a failed `emit`, without waiting for the next
// result: the message is then "cannot write standard output". A stop request (stop_signal,
// stop.h) ends the run at once with stopped_message(). A worker whose member runs out of memory
// ends the run with "a worker process ran out of memory". On any error the workers are stopped
// with SIGTERM, and with SIGKILL those that have not ended 30 s later; either way every worker has
// been waited for on return. The workers end with this process however it ends (follow_parent,
// stop.h).
std::string run_worker_pool(const pool_tasks& tasks, int jobs, const member_work& work,
                            const std::function<bool(const atlas_result&)>& emit,
                            std::FILE* progress_stream, std::FILE* watched);

}  // namespace qf::flow
