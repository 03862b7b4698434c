#pragma once
// Body names of chosen lengths for dresses whose picture file names come near the length a file
// name may have; shared by the sewing room's and the installer's list tests.

#include <string>
#include <vector>

namespace LongDressNames {

// Six bodies for a dress: the first of firstLength characters, the others of otherLength, each
// beginning with the dress's name.
inline std::vector<std::string> Bodies(const std::string& ref, size_t firstLength, size_t otherLength)
{
    std::vector<std::string> bodies;
    for (int i = 1; i <= 6; ++i) {
        const std::string head = ref + "_" + std::to_string(i) + "_";
        bodies.push_back(head + std::string((i == 1 ? firstLength : otherLength) - head.size(), 'x'));
    }
    return bodies;
}

}  // namespace LongDressNames
