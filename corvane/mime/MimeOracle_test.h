// Test support: Python's email package as an independent reader of mail
// files (corvane/mime/testdata/mime_oracle.py prints one tab-separated row
// per file), and html5lib as a browser's reader of HTML files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// A mail file's bytes; empty when it cannot be read.
inline std::string ReadMailFile(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The rows a script of testdata (mime_oracle.py by default) prints for files.
inline std::vector<std::vector<std::string>> ReadWithPython(const std::vector<std::string>& files,
                                                            const std::string& script = "mime_oracle.py") {
  std::string cmd = std::string("/usr/bin/python3 '") + CORVANE_SOURCE_DIR + "/corvane/mime/testdata/" + script + "'";
  for (const std::string& file : files) cmd += " '" + file + "'";
  std::vector<std::vector<std::string>> rows;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return rows;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  EXPECT_EQ(0, ::pclose(p));
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}
