// quillet's lines for each event of a run.
#include "console_report.h"

#include "file_rewrite.h"
#include "options.h"
#include "text_lines.h"

namespace quillet {
namespace {

// Names the part of the file's access rules that could not be copied; a refused attribute is named
// when its name is known, and kNone gives empty text.
std::string AccessPartText(const RewriteOutcome& outcome) {
  switch (outcome.refused) {
    case AccessPart::kOwner: return "its owner and group";
    case AccessPart::kAcl: return "its ACL";
    case AccessPart::kAttribute:
      return outcome.refused_attribute.empty() ? "its attributes"
                                               : "its attribute " + outcome.refused_attribute;
    case AccessPart::kMode: return "its mode";
    case AccessPart::kNone: break;
  }
  return "";
}

// The line that passes over a listed file that is no longer a regular file.
std::string NotRegularLine(const std::string& path) {
  return "-------> File " + path + " is no longer a regular file, left as it is !";
}

}  // namespace

// progress_ follows the CONSOLE_MODE bit of the options byte; detail_ is whatever IsVerboseConsole
// says of the same byte.
ConsoleReport::ConsoleReport(const ConsoleLines& console, uint8_t options)
    : console_(console),
      progress_((options & CONSOLE_MODE) != 0),
      detail_(IsVerboseConsole(options)) {}

void ConsoleReport::SearchStarted(const std::string& files, const std::string& dir) {
  if (progress_)
    console_.Line("Recursive search for " + files + " inside " + dir + " in progress ...");
}

void ConsoleReport::FileFound(const std::string& path) {
  if (detail_) console_.Line("Found : " + path);
}

void ConsoleReport::SearchFinished(size_t count) {
  if (!progress_) return;
  // The count line is followed by an empty line that sets the search apart from the file lines.
  console_.Line("Search finished, found :" + std::to_string(count) + " file(s)");
  console_.Line("");
}

void ConsoleReport::RefreshNotice(const std::string& line) {
  if (progress_) console_.Line(line);
}

void ConsoleReport::FileStarted(const std::string& path) {
  // Only the name part of the path is printed; its directory is dropped.
  if (progress_) console_.Line("Processing " + FileNamePart(path));
}

// Printed whatever the console mode or -v, as are the lines of IncludeDropped and FileDone.
void ConsoleReport::FileNotRegular(const std::string& path) { console_.Line(NotRegularLine(path)); }

void ConsoleReport::HeaderMarkerFound() {
  if (detail_) console_.Line("-------> Header Flag found !");
}

void ConsoleReport::FlagsReplaced(unsigned count) {
  // A line with no flag replaced prints nothing, even with -v.
  if (detail_ && count != 0)
    console_.Line("-------> " + std::to_string(count) + " Flag(s) found !");
}

void ConsoleReport::StampedHeaderFound(bool up_to_date) {
  if (detail_)
    console_.Line(up_to_date ? "-------> Header up to date !" : "-------> Header refreshed !");
}

void ConsoleReport::HeaderAdded() {
  if (detail_) console_.Line("-------> Header added !");
}

// The console's detail line names the include; standard error names the
// file that lost its marker line too, which the console leaves to the
// "Processing" line above, a name without its directory.
void ConsoleReport::IncludeDropped(const IncludeLeftOut& what) {
  // Each case writes a console line and a standard error line; the error line starts with
  // `what.file`, and the not-opened case adds `what.why`.
  switch (what.trouble) {
    case IncludeTrouble::kNotNamed:
      console_.Line("-------> External File not specified !");
      console_.Error(what.file + ": an include marker names no file; its line was dropped");
      return;
    case IncludeTrouble::kNotFound:
      console_.Line("-------> External File " + what.include + " not found !");
      console_.Error(what.file + ": include " + what.include +
                     " not found; its marker line was dropped");
      return;
    case IncludeTrouble::kNotOpened:
      console_.Line("-------> Error opening external file \"" + what.include + "\" !");
      console_.Error(what.file + ": include " + what.include + ": " + what.why +
                     "; its marker line was dropped");
      return;
  }
}

// Nothing when the file was replaced or found unchanged.
void ConsoleReport::FileDone(const std::string& path, const RewriteOutcome& outcome) {
  // A name already taken is told before the file's own result, so its line comes first.
  if (!outcome.taken_name.empty()) {
    console_.Line("-------> File " + outcome.taken_name + " already exists, kept as it is !");
  }
  // kReplaced and kUnchanged add nothing; each other result gets one line naming the path.
  switch (outcome.result) {
    case RewriteResult::kReplaced:
    case RewriteResult::kUnchanged: break;
    case RewriteResult::kReadOnly:
      console_.Line("-------> File " + path + " is read-only, left unchanged !");
      break;
    case RewriteResult::kChangedMeanwhile:
      console_.Line("-------> File " + path + " was changed by another program, left as it is !");
      break;
    case RewriteResult::kAttributesRefused:
      // The refused part is named in brackets, as in "(its mode)".
      console_.Line("-------> File " + path +
                    " has access rules or attributes that can't be copied (" +
                    AccessPartText(outcome) + "), left unchanged !");
      break;
  }
  // A new text left behind is told last, after the result line.
  if (!outcome.left_behind.empty()) NewTextLeftBehind(outcome.left_behind);
}

// Told on both outputs, so that the user can remove it.
void ConsoleReport::NewTextLeftBehind(const std::string& path) {
  // Standard error comes first, then the console line.
  console_.Error(path + ": holds a new text that could not be removed");
  console_.Line("-------> File " + path + " holds a new text that could not be removed !");
}

}  // namespace quillet
