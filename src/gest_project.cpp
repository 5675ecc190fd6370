// The project description file: INI-like items under "[Description]", and
// the header template after the last "[Header]" line.
#include <optional>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "platform/file_system.h"
#include "read_file.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet {

// The description read by LOAD_PROJECT_DESC. LoadStampedWith fills its REFRESH list, and
// PROJECT_DESC_FREE resets it to a default Tprojet.
Tprojet PROJECTDESC;
// Changed only when LoadCommonItems fills PROJECTDESC itself, so loading a stamped description
// never touches it; 0 means no language has been read.
uint8_t LANGUAGE = 0;

namespace {

// Items keep file order and may repeat; LookUp takes the first matching key. A line without "=" is
// stored under an empty key, and a comment line is stored under ";".
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> items;
};

std::string Strip(const std::string& s) { return std::string(StripBlanks(s)); }

// Strips one pair of matching quotes: 'abc' gives abc, but "abc' stays as written, and so does a
// lone quote, since it needs at least two bytes.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Lines are stripped before testing, but a section name is not, so "[ Description ]" names "
// Description " and no lookup finds it. An item splits at the first "=": "a = b=c" gives key "a"
// and value "b=c".
std::vector<Section> ReadSections(const std::vector<std::string>& lines) {
  std::vector<Section> sections;
  for (const std::string& raw : lines) {
    std::string line = Strip(raw);
    if (line.empty() || line[0] == ';') {
      // A comment inside a section is an item that no lookup finds.
      if (!line.empty() && !sections.empty()) sections.back().items.push_back({";", ""});
      continue;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    if (sections.empty()) continue;  // before the first section: never looked up
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      sections.back().items.push_back({"", ""});
    } else {
      sections.back().items.push_back({Strip(line.substr(0, eq)), Strip(line.substr(eq + 1))});
    }
  }
  return sections;
}

// Section and key both match regardless of ASCII letter case, and the value found is unquoted
// before it is returned.
std::string LookUp(const std::vector<Section>& sections, const std::string& section,
                   const std::string& key, const std::string& fallback) {
  for (const Section& s : sections) {
    if (!EqualsIgnoringAsciiCase(s.name, section)) continue;
    for (const auto& [k, v] : s.items) {
      if (k != ";" && EqualsIgnoringAsciiCase(k, key)) return Unquote(v);
    }
    return fallback;  // only the first section of that name counts
  }
  return fallback;
}

std::string ItemError(const char* item) {
  return std::string("Error inside Description File for item \"") + item + "\"";
}

// A yes-or-no item, letter case aside; nothing for another value.
std::optional<bool> YesOrNo(const std::string& value) {
  if (EqualsIgnoringAsciiCase(value, "Yes")) return true;
  if (EqualsIgnoringAsciiCase(value, "No")) return false;
  return std::nullopt;
}

// The directory part of `path`, with its "/"; empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(Strip(text.substr(start, at - start)));
  }
  parts.push_back(Strip(text.substr(start)));
  return parts;
}

struct Loaded {
  std::vector<std::string> lines;
  std::vector<Section> sections;
};

// Steps 1 to 7: the items every description has, and its template.
int32_t LoadCommonItems(const Loaded& file, Tprojet& desc, std::string& RETOUR) {
  const std::vector<Section>& sections = file.sections;
  struct Required {
    const char* key;
    std::string Tprojet::*field;
  };
  // The array order sets the error codes: a missing Project_name returns 1 and a missing Author
  // returns 4. Since "!" marks an item as absent, an item whose value is literally "!" also counts
  // as missing.
  static const Required kRequired[] = {
      {"Project_name", &Tprojet::PROJECT_NAME},
      {"Project_brief", &Tprojet::PROJECT_BRIEF},
      {"Project_version", &Tprojet::PROJECT_VERSION},
      {"Author", &Tprojet::AUTHOR},
  };
  for (int32_t code = 1; code <= 4; ++code) {
    const Required& item = kRequired[code - 1];
    std::string value = LookUp(sections, "Description", item.key, "!");
    if (value == "!") {
      RETOUR = ItemError(item.key);
      return code;
    }
    desc.*item.field = value;
  }
  for (int n = 1; n <= 4; ++n) {
    std::string value = LookUp(sections, "Description", "User_" + std::to_string(n), "");
    // Slots 1 to 4 are used. A missing User_n gives an empty string, and a longer one is cut to
    // USERSTR_MAX bytes.
    desc.USERSTR[n] = value.substr(0, USERSTR_MAX);
  }
  desc.LICENCE = LookUp(sections, "Description", "Licence", "");

  std::string S = LookUp(sections, "Description", "Language", "!");
  if (S == "!") {
    RETOUR = "Error inside Description File , item \"Language\" is missing!";
    return 5;
  }
  desc.LANGUAGE = 0;
  // Language ids are the TAB_LANG indices 1..MAX_LANGUAGE, so LANGUAGE staying 0 means no id
  // matched.
  for (uint8_t i = 1; i <= MAX_LANGUAGE; ++i) {
    if (EqualsIgnoringAsciiCase(S, TAB_LANG[i].IDSTR)) {
      desc.LANGUAGE = i;
      break;
    }
  }
  if (desc.LANGUAGE == 0) {
    RETOUR = "Error inside Description File for item \"Language\": " + S + " isn't valid.";
    return 6;
  }
  // Only the main description sets the global; the stamped descriptions loaded into their own
  // Tprojet leave it alone.
  if (&desc == &PROJECTDESC) LANGUAGE = desc.LANGUAGE;

  // Every match overwrites the index, so the last "[Header]" line wins. Raw lines are compared, so
  // a "[Header]" with surrounding blanks is not found.
  size_t header_index = file.lines.size();
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (EqualsIgnoringAsciiCase(file.lines[i], "[HEADER]")) header_index = i;
  }
  if (header_index == file.lines.size()) {
    RETOUR = "Error inside Description File, missing \"[Header]\" section !";
    return 7;
  }
  // HEADER_STRINGS must already exist, and both callers create it. The template is every raw line
  // after the header line, including any bracketed lines.
  desc.HEADER_STRINGS->assign(file.lines.begin() + static_cast<long>(header_index) + 1,
                              file.lines.end());
  return 0;
}

// The file's lines and sections; false when it is no file that can be read.
bool ReadDescription(FileSystem& files, const std::string& path, Loaded* file) {
  std::string contents;
  // A missing path or a directory yields false before any read is attempted.
  if (files.Stat(path) != FileKind::kRegular) return false;
  if (ReadWholeFile(files, path, &contents) != 0) return false;
  file->lines = SplitTextLines(contents);
  file->sections = ReadSections(file->lines);
  return true;
}

// Step 9: the descriptions the tree's headers were stamped with, each read
// with the same loader, its own optional items left aside.
int32_t LoadStampedWith(FileSystem& files, const std::string& value, const std::string& named_by,
                        std::string& RETOUR) {
  // Cleared even when the value is "No", so an earlier load's list never survives.
  PROJECTDESC.REFRESH.clear();
  if (EqualsIgnoringAsciiCase(value, "No")) return 0;
  // "a.desc; /x/b.desc" next to "proj/main.desc" loads "proj/a.desc" and "/x/b.desc". An empty
  // entry, such as after a trailing ";", fails with code 9.
  for (const std::string& written : SplitAt(value, ';')) {
    const std::string path = written.starts_with('/') ? written : DirectoryOf(named_by) + written;
    std::string error = ItemError("Refresh");
    error += ": ";
    error += written;
    Loaded file;
    if (written.empty() || !ReadDescription(files, path, &file)) {
      RETOUR = error + " can't be read.";
      return 9;
    }
    auto desc = std::make_shared<Tprojet>();
    desc->HEADER_STRINGS = std::make_shared<TStringList>();
    std::string why;
    // Any inner failure (codes 1 to 7) becomes code 9, with the inner message appended after the
    // entry as written.
    if (LoadCommonItems(file, *desc, why) != 0) {
      RETOUR = error;
      RETOUR += ": ";
      RETOUR += why;
      return 9;
    }
    PROJECTDESC.REFRESH.push_back({written, std::move(desc)});
  }
  return 0;
}

}  // namespace

int32_t LOAD_PROJECT_DESC(const std::string& FIN, std::string& RETOUR, FileSystem& files,
                          RunError* unreadable) {
  // A fresh template list, so the failure paths below can clear it without affecting a list from
  // an earlier load.
  PROJECTDESC.HEADER_STRINGS = std::make_shared<TStringList>();
  PROJECTDESC.REFRESH.clear();
  PROJECTDESC.ADD_HEADER = false;
  Loaded file;
  // A missing file is not an error at this point: with no lines, LoadCommonItems reports code 1
  // for Project_name.
  if (files.Stat(FIN) == FileKind::kRegular) {
    std::string contents;
    if (ReadWholeFile(files, FIN, &contents) != 0) {
      RETOUR = "Unable to open file \"" + FIN + "\"";
      // The caller may pass null and still get the code and RETOUR.
      if (unreadable != nullptr) *unreadable = RunError(kSiteDescOpen, RETOUR, FIN);
      return kDescriptionUnreadable;
    }
    file.lines = SplitTextLines(contents);
  }
  file.sections = ReadSections(file.lines);
  RETOUR.clear();
  // Every failure from here on clears the template, so a caller never sees a header from a partly
  // loaded description.
  if (int32_t code = LoadCommonItems(file, PROJECTDESC, RETOUR)) {
    PROJECTDESC.HEADER_STRINGS->clear();
    return code;
  }
  const std::vector<Section>& sections = file.sections;
  // Optional; tested last, so that a file with an earlier fault reports that one.
  std::string ends = LookUp(sections, "Description", "Line_ends", "CRLF");
  if (EqualsIgnoringAsciiCase(ends, "CRLF")) {
    PROJECTDESC.LINE_ENDS = LineEnds::kCrLf;
  } else if (EqualsIgnoringAsciiCase(ends, "LF")) {
    PROJECTDESC.LINE_ENDS = LineEnds::kLf;
  } else if (EqualsIgnoringAsciiCase(ends, "Keep")) {
    PROJECTDESC.LINE_ENDS = LineEnds::kKeep;
  } else {
    RETOUR = "Error inside Description File for item \"Line_ends\": " + ends + " isn't valid.";
    PROJECTDESC.HEADER_STRINGS->clear();
    return 8;
  }
  // Optional, after "Line_ends": an older description never fails on them.
  std::string refresh = LookUp(sections, "Description", "Refresh", "No");
  if (int32_t code = LoadStampedWith(files, refresh, FIN, RETOUR)) {
    PROJECTDESC.HEADER_STRINGS->clear();
    return code;
  }
  std::string add = LookUp(sections, "Description", "Add_header", "No");
  // Absent means "No". Values other than yes or no, in any letter case, fail with code 10.
  std::optional<bool> adds = YesOrNo(add);
  if (!adds) {
    RETOUR = "Error inside Description File for item \"Add_header\": " + add + " isn't valid.";
    PROJECTDESC.HEADER_STRINGS->clear();
    return 10;
  }
  PROJECTDESC.ADD_HEADER = *adds;
  // Optional, after "Add_header": which files a recursive search takes.
  struct ChoiceItem {
    const char* key;
    int32_t code;
    bool (*read)(const std::string&, FileChoice*);
  };
  static const ChoiceItem kChoiceItems[] = {
      {"Extensions", 11, ReadExtensions},
      {"Exclude", 12, ReadExclude},
      {"Git_ignored", 13, ReadGitIgnored},
  };
  // Reset first, so items absent from this file keep their defaults rather than an earlier load's
  // choices.
  PROJECTDESC.CHOICE = FileChoice{};
  // Items are read in array order into the one shared FileChoice, and a rejected value returns
  // codes 11 to 13.
  for (const ChoiceItem& item : kChoiceItems) {
    // No value holds a line end: this one stands for an item not given.
    std::string value = LookUp(sections, "Description", item.key, "\n");
    if (value != "\n" && !item.read(value, &PROJECTDESC.CHOICE)) {
      RETOUR = std::string("Error inside Description File for item \"") + item.key +
               "\": " + value + " isn't valid.";
      PROJECTDESC.HEADER_STRINGS->clear();
      return item.code;
    }
  }
  return 0;
}

void PROJECT_DESC_FREE() {
  // Also drops HEADER_STRINGS and REFRESH; LOAD_PROJECT_DESC creates a new template list, so
  // loading again afterwards works.
  PROJECTDESC = Tprojet{};
  LANGUAGE = 0;
}

}  // namespace quillet
