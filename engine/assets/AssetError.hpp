#pragma once
// The one error a scene or template file can cause: which file, where in it, and what is wrong.

#include <stdexcept>
#include <string>

namespace crumb {

class AssetError : public std::runtime_error {
public:
    // `place` is a JSON pointer ("/objects/3/components/0/fields/speed"), "line:column" for a
    // syntax error, or empty when the whole file is meant.
    AssetError(std::string file, std::string place, std::string problem);

    const std::string& File() const { return file; }
    const std::string& Place() const { return place; }
    const std::string& Problem() const { return problem; }

private:
    std::string file;
    std::string place;
    std::string problem;
};

}  // namespace crumb
