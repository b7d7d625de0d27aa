// Five sample records made through the real capture path, to try the program without traffic.
#pragma once

namespace scrapkeep {

void LoadSampleData();

}  // namespace scrapkeep
