#pragma once

#include <string>

namespace quillet {

// Prints one line on standard output; a failed write ends the run like any
// other input/output error.
void WriteConsoleLine(const std::string& line);

// The program's name in the lines it writes on standard error.
void SetProgramName(const std::string& name);
// "PROGRAM: PATH: MESSAGE" on standard error, as other tools say what went
// wrong with a file; a failure to write it is nobody's to report.
void WriteErrorLine(const std::string& path, const std::string& message);

}  // namespace quillet
