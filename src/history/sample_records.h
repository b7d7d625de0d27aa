// The history that the sample records are captured into.
#pragma once

namespace scrapkeep {

// Empties the history file and puts an empty history in memory, once the room for the samples
// is taken; false, with the history as it was, when there is no room or the file could not be
// emptied (sample records never join the records of a history that could not be emptied).
bool BeginSampleHistory();

}  // namespace scrapkeep
