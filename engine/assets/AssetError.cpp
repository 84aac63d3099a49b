/*
 * Joins file, place and problem into one what() text, leaving out an empty place.
 */
#include "engine/assets/AssetError.hpp"

namespace crumb {
namespace {
std::string Describe(const std::string& file, const std::string& place,
                     const std::string& problem) {
    return file + (place.empty() ? "" : ": " + place) + ": " + problem;
}
}  // namespace

// The base class is initialised before the members, so Describe reads the parameters before they
// are moved from.
AssetError::AssetError(std::string file_, std::string place_, std::string problem_)
    : std::runtime_error(Describe(file_, place_, problem_)),
      file(std::move(file_)),
      place(std::move(place_)),
      problem(std::move(problem_)) {}

}  // namespace crumb
