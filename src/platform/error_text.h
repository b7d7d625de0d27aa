// The text of the run-time error report and the numbers it shows for platform failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scrapkeep {

enum ErrorNumber : int {
  ErrOutOfMemory = 7,
  ErrSubscriptOutOfRange = 9,
  ErrBadFileNameOrNumber = 52,
  ErrFileNotFound = 53,
  ErrBadFileMode = 54,
  ErrDeviceIo = 57,
  ErrDiskFull = 61,
  ErrPermissionDenied = 70,
  ErrPathFileAccess = 75,
  ErrPathNotFound = 76,
  ErrFirstFatal = 241,
};

// The description shown in brackets after the number; empty for an unknown number.
std::wstring_view ErrorDescription(int number);

// Maps a Windows system error code to the report's error number.
int ErrorNumberFromSystem(std::uint32_t systemError);

// The procedure's name in capital letters, cut to 8 characters.
std::wstring ProcedureTag(std::string_view procedure);

// The whole text of the report box.
std::wstring ErrorReportText(int number, std::string_view procedure);

}  // namespace scrapkeep
