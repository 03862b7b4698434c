// The one error of the sample data builder: a fault in a description or in making a file,
// with the place it concerns ("modules/test.toml:12:3: ...").
#pragma once

#include <stdexcept>
#include <string>

class SampleDataError : public std::runtime_error {
public:
    // where: "file:line:column", "file" or empty.
    SampleDataError(const std::string& where, const std::string& message);
};
