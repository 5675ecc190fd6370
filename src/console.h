#pragma once

#include <string>

namespace quillet {

// Prints one line on standard output; a failed write ends the run like any
// other input/output error.
void WriteConsoleLine(const std::string& line);

// The program's name at the head of its standard error lines, as it was
// started.
void SetProgramName(const std::string& name);
// "NAME: text" on standard error, as Linux tools say what went wrong; a
// failure there has nowhere else to be told.
void WriteErrorLine(const std::string& text);
// The system's words for an errno value ("Broken pipe").
std::string SystemErrorText(int errnum);

}  // namespace quillet
