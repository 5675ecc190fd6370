// The "$DATE$" value: the locale's strftime-style format turned into the
// day/month/year format text, and that text rendered for a date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "short_date.h"

namespace quillet {
namespace {

// Month is 1 to 12 and indexes the name arrays after subtracting one; the last field indexes the
// day name arrays directly, and GermanNames edits index 2 for this Tuesday.
const LocalDate kNinthDecember2025{2025, 12, 9, 2};  // a Tuesday
const LocalDate kFifthMarch2005{2005, 3, 5, 6};      // a Saturday

DateLocale EnglishNames() {
  DateLocale l = testing::CLocaleDateNames();
  // user_locale is set because ShortDateFormatOf uses the fixed m/d/yy fallback when it is false.
  l.user_locale = true;
  return l;
}

// Only Tuesday and December get German names, so German expectations hold only for
// kNinthDecember2025.
DateLocale GermanNames() {
  DateLocale l = EnglishNames();
  l.short_format = "%d.%m.%Y";
  l.abbreviated_days[2] = "Di";
  l.full_days[2] = "Dienstag";
  l.abbreviated_months[11] = "Dez";
  l.full_months[11] = "Dezember";
  return l;
}

std::string TranslateAndRender(const std::string& strftime_format, const DateLocale& names,
                               const LocalDate& date = kNinthDecember2025) {
  ShortDateFormat format;
  // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a value;
  // the render still runs after a failed translation.
  EXPECT_TRUE(TranslateStrftimeFormat(strftime_format, &format)) << strftime_format;
  return RenderShortDate(format, date, names);
}

TEST(TranslateStrftimeFormat, CommonLocaleFormats) {
  struct Case {
    std::string in;
    std::string format;
    char separator;
    std::string rendered;  // 9 December 2025
  };
  // %e gives the unpadded "d", so 9 renders as "9", and %D translates like %m/%d/%y.
  const std::vector<Case> cases = {
      {"%d.%m.%Y", "dd.mm.yyyy", '.', "09.12.2025"},  // de_DE
      {"%m/%d/%Y", "mm/dd/yyyy", '/', "12/09/2025"},  // en_US
      {"%D", "mm/dd/yy", '/', "12/09/25"},           {"%d/%m/%y", "dd/mm/yy", '/', "09/12/25"},
      {"%Y-%m-%d", "yyyy-mm-dd", '-', "2025-12-09"}, {"%e.%m.", "d.mm.", '.', "9.12."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ShortDateFormat format;
    ASSERT_TRUE(TranslateStrftimeFormat(c.in, &format));
    EXPECT_EQ(format.format, c.format);
    EXPECT_EQ(format.separator, c.separator);
    // Numeric fields only, so the German names play no part in these expectations.
    EXPECT_EQ(RenderShortDate(format, kNinthDecember2025, GermanNames()), c.rendered);
  }
}

TEST(TranslateStrftimeFormat, NamesComeFromTheLocale) {
  struct Case {
    std::string in;
    std::string english;
    std::string german;
  };
  const std::vector<Case> cases = {
      {"%b", "Dec", "Dez"},
      {"%h", "Dec", "Dez"},
      {"%B", "December", "Dezember"},
      {"%a", "Tue", "Di"},
      {"%A", "Tuesday", "Dienstag"},
      {"%A, %e %B %Y", "Tuesday, 9 December 2025", "Dienstag, 9 Dezember 2025"},
      {"%a %b %e", "Tue Dec 9", "Di Dez 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Each case is rendered with two name sets, showing that the names come from the DateLocale
    // given to RenderShortDate, not from the translation.
    EXPECT_EQ(TranslateAndRender(c.in, EnglishNames()), c.english);
    EXPECT_EQ(TranslateAndRender(c.in, GermanNames()), c.german);
  }
}

// Letters written in the locale's format are text, not fields: "de" must not
// become a day and a dropped era letter.
TEST(TranslateStrftimeFormat, LiteralTextStaysText) {
  struct Case {
    std::string in;
    std::string rendered;
  };
  // The non-ASCII bytes are expected to pass through unchanged around the fields, and "%%" yields
  // one literal percent sign.
  const std::vector<Case> cases = {
      {"%d de %B de %Y", "09 de December de 2025"},
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5",
       "2025\xe5\xb9\xb4"
       "12\xe6\x9c\x88"
       "09\xe6\x97\xa5"},
      {"day %d, month %m, year %Y", "day 09, month 12, year 2025"},
      {"'%d' \"%m\"", "'09' \"12\""},
      {"%d%%%m", "09%12"},
      {"Y%Yy", "Y2025y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TranslateAndRender(c.in, EnglishNames()), c.rendered);
  }
}

// Two fields of the same letter written next to each other stay two fields.
TEST(TranslateStrftimeFormat, AdjacentFieldsStaySeparate) {
  // Merged, "%d%e" would become "ddd", which renders a day name ("Tue") instead of "09" followed
  // by "9".
  EXPECT_EQ(TranslateAndRender("%d%e", EnglishNames()), "099");
  // Merged, "%m%b" would be "mmmmm", the full month name, instead of "12Dec".
  EXPECT_EQ(TranslateAndRender("%m%b", EnglishNames()), "12Dec");
  EXPECT_EQ(TranslateAndRender("%y%Y", EnglishNames()), "252025");
  EXPECT_EQ(TranslateAndRender("%Y%m%d", EnglishNames()), "20251209");
}

TEST(TranslateStrftimeFormat, TimeFieldsAreDropped) {
  struct Case {
    std::string in;
    std::string rendered;
  };
  // The text between time fields goes with them: in "%H:%M" the colon is dropped too.
  const std::vector<Case> cases = {
      {"%d.%m.%Y%H%M%S", "09.12.2025"},
      {"%d.%m.%Y%H:%M", "09.12.2025"},
      {"%p%m/%d/%y%I", "12/09/25"},
      {"%T%Y-%m-%d%R", "2025-12-09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TranslateAndRender(c.in, EnglishNames()), c.rendered);
  }
}

TEST(TranslateStrftimeFormat, UntranslatableFormatsAreRefused) {
  // %j and %U have no day, month or year equivalent, %Q is unknown, a lone or trailing "%" ends
  // mid-field, and %x is itself the locale's date format.
  for (const std::string in : {"%j", "%U/%Y", "%d.%m.%", "%d.%Q.%Y", "%x", "%"}) {
    SCOPED_TRACE(in);
    ShortDateFormat format;
    EXPECT_FALSE(TranslateStrftimeFormat(in, &format));
  }
}

TEST(ShortDateFormatOf, FallbackWithoutUserLocale) {
  DateLocale c_locale = EnglishNames();
  c_locale.user_locale = false;
  c_locale.short_format = "%d.%m.%Y";
  // With user_locale false, the locale's own short_format is ignored and "m/d/yy" with '/' is
  // used.
  ShortDateFormat format = ShortDateFormatOf(c_locale);
  EXPECT_EQ(format.format, "m/d/yy");
  EXPECT_EQ(format.separator, '/');
  EXPECT_EQ(RenderShortDate(format, kNinthDecember2025, c_locale), "12/9/25");
}

TEST(ShortDateFormatOf, UserLocaleFormatIsTranslated) {
  ShortDateFormat format = ShortDateFormatOf(GermanNames());
  EXPECT_EQ(format.format, "dd.mm.yyyy");
  EXPECT_EQ(format.separator, '.');
  EXPECT_EQ(RenderShortDate(format, kNinthDecember2025, GermanNames()), "09.12.2025");
}

TEST(ShortDateFormatOf, FallbackWhenTheFormatCannotBeTranslated) {
  DateLocale locale = EnglishNames();
  // %j cannot be translated, so the same fallback applies even with a user locale.
  locale.short_format = "%j/%Y";
  ShortDateFormat format = ShortDateFormatOf(locale);
  EXPECT_EQ(format.format, "m/d/yy");
  EXPECT_EQ(format.separator, '/');
}

TEST(RenderShortDate, FieldsSeparatorQuotesAndDroppedLetters) {
  struct Case {
    std::string format;
    char separator;
    LocalDate date;
    std::string rendered;
  };
  const LocalDate dec = kNinthDecember2025;
  const LocalDate mar = kFifthMarch2005;
  // The count of letters picks the form: one d or m unpadded, two padded, three an abbreviated
  // name, four d or four or more m the full name; one or two y give two digits, three or more the
  // full year. Case is ignored, "/" becomes the separator, quoted text stays literal, letters such
  // as a, c, e, g, h, n, s, t and z are dropped, while b, f and q stay.
  const std::vector<Case> cases = {
      {"m/d/yy", '/', dec, "12/9/25"},
      {"d", '/', mar, "5"},
      {"dd", '/', mar, "05"},
      {"ddd", '/', mar, "Sat"},
      {"dddd", '/', mar, "Saturday"},
      {"m", '/', mar, "3"},
      {"mm", '/', mar, "03"},
      {"mmm", '/', mar, "Mar"},
      {"mmmm", '/', mar, "March"},
      {"mmmmmm", '/', mar, "March"},
      {"y", '/', mar, "05"},
      {"yy", '/', dec, "25"},
      {"yyy", '/', mar, "2005"},
      {"yyyy", '/', dec, "2025"},
      {"yyyyy", '/', dec, "2025"},
      {"DD.MM.YYYY", '/', mar, "05.03.2005"},
      {"dD-Mm-yY", '/', mar, "05-03-05"},
      {"d/m/yy", '.', dec, "9.12.25"},
      {"d/m", '-', dec, "9-12"},
      {"'d' d", '/', dec, "d 9"},
      {"\"mmmm\" mmmm", '/', dec, "mmmm December"},
      {"'a \"b\" c'd", '/', dec, "a \"b\" c9"},
      {"\"it's\" yyyy", '/', dec, "it's 2025"},
      {"'/'/", '-', dec, "/-"},
      {"d h:n:s", '/', dec, "9 "},
      {"dacegnstz", '/', dec, "9"},
      {"ACEGHNSTZd", '/', dec, "9"},
      {"[d] #m# (y)", '/', dec, "[9] #12# (25)"},
      {"dbfq", '/', dec, "9bfq"},
      {"", '/', dec, ""},
      // Years of fewer than four digits are padded; two-digit years keep the last two.
      {"yyyy|yy", '/', {42, 3, 5, 2}, "0042|42"},
      {"yyyy|yy", '/', {2007, 3, 5, 2}, "2007|07"},
      {"yyyy|yy", '/', {10000, 3, 5, 2}, "10000|00"},
  };
  const DateLocale names = EnglishNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(RenderShortDate({c.format, c.separator}, c.date, names), c.rendered);
  }
}

}  // namespace
}  // namespace quillet
