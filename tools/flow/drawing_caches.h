// The end of all drawing in a process.
#pragma once

namespace qf::flow {

// Frees the caches Cairo and fontconfig keep for the rest of the process (fonts, patterns), so
// that a leak checker sees a clean exit. Call once, at the very end, after the last drawing.
void release_drawing_caches();

}  // namespace qf::flow
