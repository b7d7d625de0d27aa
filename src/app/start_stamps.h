// Time stamps through the start, for finding where its time goes: built only when the tree is
// configured with -DSCRAPKEEP_START_STAMPS=ON (QueryPerformanceCounter at each step), and
// written at the end of the run to the file that the environment's SCRAPKEEP_START_STAMPS
// names. Each line gives the milliseconds since the process was created, those since the stamp
// before, and the step. Without the option the calls are empty.
#pragma once

#ifdef SCRAPKEEP_START_STAMPS

#include <cstdio>

#include "platform/win.h"

namespace scrapkeep {

struct StartStampLine {
  const char* step;
  int value;
  LARGE_INTEGER at;
};

inline StartStampLine StartStampLines[128];
inline int StartStampCount = 0;

inline void StartStamp(const char* step, int value = -1) {
  if (StartStampCount >= 128) return;
  StartStampLine& line = StartStampLines[StartStampCount++];
  line.step = step;
  line.value = value;
  QueryPerformanceCounter(&line.at);
}

inline void WriteStartStamps() {
  wchar_t path[MAX_PATH] = {};
  if (StartStampCount == 0 || !GetEnvironmentVariableW(L"SCRAPKEEP_START_STAMPS", path, MAX_PATH))
    return;
  // The process's creation on the same clock: the time since it, taken now.
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  FILETIME created{}, unused{}, nowFile{};
  GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
  GetSystemTimePreciseAsFileTime(&nowFile);
  const auto ticks = [](FILETIME t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const double sinceCreated = (ticks(nowFile) - ticks(created)) / 10000.0;
  const double ms = 1000.0 / static_cast<double>(frequency.QuadPart);
  FILE* out = _wfopen(path, L"a");
  if (!out) return;
  double last = 0;
  for (int i = 0; i < StartStampCount; ++i) {
    const double at =
        sinceCreated - static_cast<double>(now.QuadPart - StartStampLines[i].at.QuadPart) * ms;
    std::fprintf(out, "%8.2f %7.2f %s", at, i ? at - last : 0.0, StartStampLines[i].step);
    if (StartStampLines[i].value != -1) std::fprintf(out, " %d", StartStampLines[i].value);
    std::fputc('\n', out);
    last = at;
  }
  std::fprintf(out, "--\n");
  std::fclose(out);
  StartStampCount = 0;
}

}  // namespace scrapkeep

#else

namespace scrapkeep {
inline void StartStamp(const char*, int = -1) {}
inline void WriteStartStamps() {}
}  // namespace scrapkeep

#endif
