// What nimbrel_std_write_tracer saw: the writes through each standard descriptor, and those that
// reached anything but what the stream was at start.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nimbrel_test {

struct StdWriteReport {
    bool read = false;      // false: no report (the program did not end, or was not traced)
    bool untraced = false;  // the system refused to trace it: nothing was run
    long writes[3] = {0, 0, 0};
    std::vector<std::string> elsewhere;  // "<fd> <what the descriptor was>"
};

inline StdWriteReport ReadStdWriteReport(const std::string& path) {
    StdWriteReport report;
    std::ifstream in(path);
    std::string word;
    if (!(in >> word)) return report;
    report.untraced = word == "untraced";
    if (word != "writes" || !(in >> report.writes[0] >> report.writes[1] >> report.writes[2]))
        return report;
    report.read = true;
    std::getline(in, word);
    for (std::string line; std::getline(in, line);) report.elsewhere.push_back(line);
    return report;
}

inline std::string Describe(const StdWriteReport& report) {
    std::ostringstream text;
    text << "writes through 0, 1, 2: " << report.writes[0] << ", " << report.writes[1] << ", " << report.writes[2];
    for (const std::string& line : report.elsewhere) text << "\n  written elsewhere: " << line;
    return text.str();
}

}  // namespace nimbrel_test
