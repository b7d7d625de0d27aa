// Realistic histories for the benchmarks: a few lines each, of mixed lengths.
#pragma once

#include <random>
#include <string>

// Builds the text of a clipboard history with the given number of records, the same bytes for the
// same count and seed. Each record is a separator, a stamp padded with dashes to a full rule line,
// then one to four lines of random words.
inline std::string GenerateHistory(int records, unsigned seed = 7) {
  static const char* words[] = {"the",
                                "clipboard",
                                "record",
                                "https://example.org/path?q=1",
                                "C:\\Users\\me\\Documents\\report.docx",
                                "meeting",
                                "at",
                                "3pm",
                                "invoice",
                                "#4471",
                                "please",
                                "review",
                                "int",
                                "main()",
                                "{",
                                "return",
                                "0;",
                                "}",
                                "address",
                                "Street",
                                "42",
                                "total:",
                                "€"};
  std::mt19937 random(seed);
  std::string out;
  // An estimate, not a limit: separator, stamp and rule take 99 bytes a record, which leaves 161
  // for text before the string has to grow.
  out.reserve(static_cast<std::size_t>(records) * 260);
  for (int i = 0; i < records; ++i) {
    char stamp[32];
    // Stamps depend on i alone and are not in time order; days stop at 28 so that every month has
    // them. Record 13 gets 02-14-2023  13:13:31.
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-20%02d  %02d:%02d:%02d", 1 + i % 12, 1 + i % 28,
                  18 + i % 8, i % 24, i % 60, (i * 7) % 60);
    out += "\r\n-.-.-.-. ";
    out += stamp;
    out += std::string(66, '-') + "\r\n";
    // Plain remainders of mt19937, whose sequence the standard fixes, keep the text reproducible;
    // an added or dropped draw changes everything after it.
    const int lines = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      // Line breaks go between lines only, so the CR LF after a record's text belongs to the next
      // separator.
      if (l) out += "\r\n";
      const int n = 2 + static_cast<int>(random() % 12);
      for (int w = 0; w < n; ++w) {
        if (w) out += ' ';
        const char* word = words[random() % (sizeof words / sizeof *words)];
        // The euro sign goes in as the single byte 0x80, its Windows-1252 code, not as the
        // literal's own encoding.
        out += std::string(word) == "€" ? "\x80" : word;
      }
    }
  }
  return out;
}
