// trn2_sampledata: builds the game's sample data set.
//   trn2_sampledata <description folder> <game folder>
//   trn2_sampledata --module <description file> <game folder>
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <cstdio>
#include <exception>
#include <string>

// Picks one of two builds from the arguments, a whole description folder or a single module file,
// and prints how many files came out. The exit code is 0 on success, 1 when the build throws and 2
// for a wrong call. In both forms the last argument is the game folder, which the closing message
// relies on.
int main(int argc, char** argv)
{
    const bool module = argc == 4 && std::string(argv[1]) == "--module";
    if (argc != 3 && !module) {
        std::fprintf(stderr, "usage: %s <description folder> <game folder>\n"
                             "       %s --module <description file> <game folder>\n", argv[0], argv[0]);
        return 2;
    }
    try {
        const std::vector<std::string> files = module ? SampleDataBuilder::BuildModule(argv[2], argv[3])
                                                      : SampleDataBuilder::BuildSampleData(argv[1], argv[2]);
        std::printf("sample data: %zu files in %s\n", files.size(), argv[argc - 1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sample data: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "sample data: an unexpected error\n");
        return 1;
    }
}
