// Five sample records made through the real capture path, to try the program without traffic.
#pragma once

namespace scrapkeep {

void LoadSampleData();
// The command: LoadSampleData once the user has confirmed it.
void ConfirmLoadSampleData();

}  // namespace scrapkeep
