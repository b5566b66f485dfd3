#pragma once

#include "TempDirectory.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Reads text back with Python's csv module, the reader of the scripts that take the Records, with
// the delimiter given: its rows, each the list of its fields. The fields come back through
// Python's output separated by the ASCII unit and record separators, which no Record's text
// holds. An empty result when Python cannot be run, so that a test comparing it fails.
inline std::vector<std::vector<std::string>> readWithPythonCsv(const std::string& text,
                                                               char delimiter) {
    TempDirectory directory("odrel-python-csv");
    const std::string fileName = directory.path("records.csv");
    std::ofstream(fileName, std::ios::binary) << text;
    const std::string command =
        std::string(ODREL_TEST_PYTHON) +
        " -c \"import csv, sys; rows = csv.reader(open(sys.argv[1], newline=''), "
        "delimiter=sys.argv[2]); sys.stdout.write(chr(30).join(chr(31).join(row) for row in "
        "rows))\" '" +
        fileName + "' '" + std::string(1, delimiter) + "'";
    std::vector<std::vector<std::string>> rows;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return rows;
    std::string output;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    if (::pclose(pipe) != 0 || output.empty())
        return rows;
    rows.emplace_back(1);
    for (char c : output) {
        if (c == '\x1e')
            rows.emplace_back(1);
        else if (c == '\x1f')
            rows.back().emplace_back();
        else
            rows.back().back() += c;
    }
    return rows;
}
