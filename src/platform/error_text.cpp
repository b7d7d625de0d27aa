/*
 * Turns a failure into the words of the report box. A system code is first reduced to one of the
 * report's own numbers, and that number then selects the description that ErrorReportText sets
 * between fixed phrases. Several system codes share one number, so the box tells the kind of
 * failure and not the exact code.
 */
#include "platform/error_text.h"

#include <cctype>

namespace scrapkeep {

std::wstring_view ErrorDescription(int number) {
  switch (number) {
    case ErrOutOfMemory:
      return L"Out of memory";
    case ErrSubscriptOutOfRange:
      return L"Subscript/Pointer out of range";
    case ErrBadFileNameOrNumber:
      return L"Bad file name or number";
    case ErrFileNotFound:
      return L"File not found";
    case ErrBadFileMode:
      return L"Bad file mode";
    case ErrDeviceIo:
      return L"Device I/O error";
    case ErrDiskFull:
      return L"Disk full";
    case ErrPermissionDenied:
      return L"Permission denied";
    case ErrPathFileAccess:
      return L"Path/file access error";
    case ErrPathNotFound:
      return L"Path not found";
    default:
      // The report still shows such a number, with nothing in the brackets: 241 gives "Untrapped
      // Error #241 ()".
      return {};
  }
}

int ErrorNumberFromSystem(std::uint32_t systemError) {
  // Windows system error codes (winerror.h), spelled out so this builds without <windows.h>.
  switch (systemError) {
    case 2:
      return ErrFileNotFound;  // ERROR_FILE_NOT_FOUND
    case 3:
      return ErrPathNotFound;  // ERROR_PATH_NOT_FOUND
    case 15:
      return ErrPathNotFound;  // ERROR_INVALID_DRIVE
    case 161:
      return ErrPathNotFound;  // ERROR_BAD_PATHNAME
    case 5:
      return ErrPermissionDenied;  // ERROR_ACCESS_DENIED
    case 19:
      return ErrPermissionDenied;  // ERROR_WRITE_PROTECT
    case 32:
      return ErrPathFileAccess;  // ERROR_SHARING_VIOLATION
    case 33:
      return ErrPathFileAccess;  // ERROR_LOCK_VIOLATION
    case 80:
      return ErrPathFileAccess;  // ERROR_FILE_EXISTS
    case 183:
      return ErrPathFileAccess;  // ERROR_ALREADY_EXISTS
    case 267:
      return ErrPathFileAccess;  // ERROR_DIRECTORY
    case 6:
      return ErrBadFileNameOrNumber;  // ERROR_INVALID_HANDLE
    case 123:
      return ErrBadFileNameOrNumber;  // ERROR_INVALID_NAME
    case 206:
      return ErrBadFileNameOrNumber;  // ERROR_FILENAME_EXCED_RANGE
    case 8:
      return ErrOutOfMemory;  // ERROR_NOT_ENOUGH_MEMORY
    case 14:
      return ErrOutOfMemory;  // ERROR_OUTOFMEMORY
    case 39:
      return ErrDiskFull;  // ERROR_HANDLE_DISK_FULL
    case 112:
      return ErrDiskFull;  // ERROR_DISK_FULL
    case 12:
      return ErrBadFileMode;  // ERROR_INVALID_ACCESS
    default:
      // Codes not listed, 0 among them, count as a device error. Every result is thus a number
      // that has a description and lies below ErrFirstFatal, so a system error by itself never
      // forces the process to end.
      return ErrDeviceIo;
  }
}

std::wstring ProcedureTag(std::string_view procedure) {
  std::wstring tag;
  // A shorter name is taken whole: "DLGPROC" stays as it is, while "ManageSystemTray" becomes
  // "MANAGESY". The cast to unsigned char is needed because toupper is undefined for negative
  // values, which a plain char above 127 may have.
  for (char c : procedure.substr(0, 8))
    tag.push_back(static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c))));
  return tag;
}

std::wstring ErrorReportText(int number, std::string_view procedure) {
  std::wstring text = L"Untrapped Error #" + std::to_wstring(number) + L" (";
  text.append(ErrorDescription(number));
  text.append(L")\r\nhas occurred following execution of ");
  text.append(ProcedureTag(procedure));
  text.append(L"\r\n\r\nPress OK to continue, Cancel to terminate");
  return text;
}

}  // namespace scrapkeep
