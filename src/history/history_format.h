// The history file's text format: records, stamps and the separator that joins them.
// Pure logic: no platform calls, so it builds natively and under the cross compiler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scrapkeep {

// CR LF followed by "-.-.-.-. ": written between consecutive elements.
inline constexpr std::wstring_view RecordSeparator = L"\r\n-.-.-.-. ";
inline constexpr std::string_view RecordSeparatorBytes = "\r\n-.-.-.-. ";

// 66 hyphen-minus characters and CR LF: the rest of a record's header line after its stamp.
extern const std::wstring RuleLine;

inline constexpr std::size_t StampLength = 20;
// The stamp's shape: '0' where every stamp has a digit, its own characters elsewhere.
inline constexpr std::string_view StampPattern = "00-00-0000  00:00:00";

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// MM-DD-YYYY, two blanks, HH:MM:SS, every field zero-padded: 20 characters.
std::wstring DateTimeStamp(const LocalTime& t);

// A separator whose CR another program took away when it changed the file's line ends to LF
// alone (an editor, a sync tool, Git's conversion): LF and "-.-.-.-. ". Read as a separator only
// where a record's header line follows it, in the same form: a stamp's shape, the 66 hyphens of
// the rule line and LF. LfSeparatorSpan bytes tell, from the LF through the header's LF.
inline constexpr std::string_view LfSeparatorBytes = "\n-.-.-.-. ";
inline constexpr std::size_t LfSeparatorSpan = LfSeparatorBytes.size() + StampLength + 66 + 1;
enum class LfSeparator { No, Yes, Unknown };  // Unknown: the bytes end before they tell
// Whether such a separator begins the bytes (at an LF that no CR precedes).
LfSeparator LfSeparatorAt(std::string_view bytes);
// The bytes as the program wrote them before their line ends were changed: each LF-alone
// separator written as RecordSeparator, and each LF without a CR in the records after one as
// CR LF. The preamble and the records after a whole separator stay as they are. `mended` counts
// the separators so written.
std::string WithCrLfLineEnds(std::string_view bytes, std::size_t& mended);

// Number of separators in raw bytes, scanning from the start and resuming after each match.
std::size_t CountSeparators(std::string_view bytes);

// Whether a save of n records refreshes the backup. A count of 0 or less never does.
bool BackupDue(long long recordCount, long long backupCount);

// Every CR LF pair replaced by one blank; lone CR or LF stay.
std::wstring JoinLines(std::wstring_view text);

// Removes CR LF pairs from the start, repeatedly.
std::wstring_view StripLeadingLineBreaks(std::wstring_view text);

}  // namespace scrapkeep
