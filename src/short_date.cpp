// The user's short date format, translated and rendered.
#include "short_date.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace quillet {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends a field so that it cannot merge with a run of the same letter before it.
void AppendField(std::string* out, std::string_view field) {
  // Fields are lower case, so when the text so far ends in the same letter an empty quote "''"
  // splits the run: "%d%e" gives "dd''d", which renders as the two-digit day and then the day
  // number, not as one run of three (the abbreviated weekday).
  if (!out->empty() && Lower(out->back()) == field[0]) *out += "''";
  *out += field;
}

// Literal text of the locale's format; letters are quoted so that they stay text.
void AppendLiteral(std::string* out, char c) {
  // The renderer reads unquoted d, m and y as fields and drops other time letters, so every letter
  // is quoted; a quote character is wrapped in the other kind, which the renderer copies through
  // as text.
  if (IsAsciiLetter(c)) {
    *out += '"';
    *out += c;
    *out += '"';
  } else if (c == '\'' || c == '"') {
    *out += c == '\'' ? "\"'\"" : "'\"'";
  } else {
    *out += c;
  }
}

// The field text of one conversion; "" drops it; false: no counterpart.
bool FieldOf(char conversion, std::string_view* field) {
  // A conversion mapped to "" is dropped from the format, while a conversion not listed makes the
  // whole translation fail.
  switch (conversion) {
    case 'd': *field = "dd"; return true;
    case 'e': *field = "d"; return true;
    case 'm': *field = "mm"; return true;
    case 'y': *field = "yy"; return true;
    case 'Y': *field = "yyyy"; return true;
    case 'b':
    case 'h': *field = "mmm"; return true;
    case 'B': *field = "mmmm"; return true;
    case 'a': *field = "ddd"; return true;
    case 'A': *field = "dddd"; return true;
    // Time and era fields have no place in a date.
    case 'H':
    case 'I':
    case 'k':
    case 'l':
    case 'M':
    case 'S':
    case 'p':
    case 'P':
    case 'r':
    case 'R':
    case 'T':
    case 'X':
    case 'Z':
    case 'z':
    case 'C':
    case 'G':
    case 'g':
    case 'n': *field = ""; return true;
    default: return false;
  }
}

std::string TwoDigits(int n) {
  // Only the last two digits are kept: 2024 gives "24" and 7 gives "07"; the remainder keeps the
  // sign, so -5 gives "-5".
  n %= 100;
  if (n < 0) return std::to_string(n);  // as "%02d" writes it
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string NumberOf(int n) { return std::to_string(n); }

std::string DayField(size_t run, const LocalDate& date, const DateLocale& names) {
  // The length of the letter run picks the form: 1 is the number, 2 two digits, 3 the abbreviated
  // name and 4 or more the full name.
  if (run == 1) return NumberOf(date.day);
  if (run == 2) return TwoDigits(date.day);
  if (run == 3) return names.abbreviated_days[date.weekday];
  return names.full_days[date.weekday];
}

std::string MonthField(size_t run, const LocalDate& date, const DateLocale& names) {
  if (run == 1) return NumberOf(date.month);
  if (run == 2) return TwoDigits(date.month);
  // Months are 1-based, so the name tables are indexed by `date.month - 1`.
  if (run == 3) return names.abbreviated_months[date.month - 1];
  return names.full_months[date.month - 1];
}

std::string YearField(size_t run, const LocalDate& date) {
  // A run of one or two letters gives two digits; three or more give the whole year, padded to
  // four digits, so year 987 gives "0987".
  if (run <= 2) return TwoDigits(date.year);
  if (date.year >= 1000 && date.year <= 9999) return NumberOf(date.year);  // needs no padding
  char text[16];
  std::snprintf(text, sizeof text, "%04d", date.year);
  return text;
}

bool IsTimeOrEraByte(char c) {
  // Only bytes outside quotes that are not d, m or y reach here, and any of these letters or ':'
  // is dropped.
  return std::string_view("acseghntz:").find(Lower(c)) != std::string_view::npos;
}

}  // namespace

bool TranslateStrftimeFormat(const std::string& in, ShortDateFormat* out) {
  std::string format;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      AppendLiteral(&format, in[i]);
      continue;
    }
    // A lone '%' at the end, or modifiers with no conversion after them, fail the translation and
    // leave `out` untouched.
    if (++i == in.size()) return false;
    while (i < in.size() && (in[i] == 'E' || in[i] == 'O')) ++i;  // locale modifiers
    if (i == in.size()) return false;
    char conversion = in[i];
    if (conversion == '%') {
      format += '%';
    } else if (conversion == 't') {
      format += '\t';
    } else if (conversion == 'D') {
      AppendField(&format, "mm/dd/yy");
    } else if (conversion == 'F') {
      AppendField(&format, "yyyy-mm-dd");
    } else {
      std::string_view field;
      if (!FieldOf(conversion, &field)) return false;
      if (!field.empty()) AppendField(&format, field);
    }
  }
  out->format = format;
  out->separator = '/';
  // The separator is the first byte between fields that is no letter and no quote.
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '"' || c == '\'') {
      size_t close = format.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;
    } else if (!IsAsciiLetter(c) && static_cast<unsigned char>(c) > ' ') {
      out->separator = c;
      break;
    }
  }
  return true;
}

ShortDateFormat ShortDateFormatOf(const DateLocale& locale) {
  ShortDateFormat result;
  // `result` keeps the "m/d/yy" fallback when no user locale is set or the translation fails.
  if (!locale.user_locale) return result;
  ShortDateFormat translated;
  if (TranslateStrftimeFormat(locale.short_format, &translated)) result = translated;
  return result;
}

std::string RenderShortDate(const ShortDateFormat& format, const LocalDate& date,
                            const DateLocale& names) {
  const std::string& f = format.format;
  std::string out;
  size_t i = 0;
  // For 5 March 2024, "dd.mm.yyyy" renders "05.03.2024" and the fallback "m/d/yy" renders
  // "3/5/24".
  while (i < f.size()) {
    char c = f[i];
    char lower = Lower(c);
    if (lower == 'd' || lower == 'm' || lower == 'y') {
      size_t run = 1;
      while (i + run < f.size() && Lower(f[i + run]) == lower) ++run;
      if (lower == 'd') out += DayField(run, date, names);
      if (lower == 'm') out += MonthField(run, date, names);
      if (lower == 'y') out += YearField(run, date);
      i += run;
    } else if (c == '\'' || c == '"') {
      size_t close = f.find(c, i + 1);
      // An unclosed quote takes the rest of the format as text, and `i` then passes the end, which
      // ends the loop.
      if (close == std::string::npos) close = f.size();
      out.append(f, i + 1, close - i - 1);
      i = close + 1;
    } else {
      // Every unquoted '/' is printed as the separator, so "%Y-%m/%d" (separator '-') renders both
      // gaps as '-'.
      if (c == '/') {
        out += format.separator;
      } else if (!IsTimeOrEraByte(c)) {
        out += c;
      }
      ++i;
    }
  }
  return out;
}

}  // namespace quillet
