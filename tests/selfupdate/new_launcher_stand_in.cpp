// Stands in for a new launcher executable that the replacement script starts:
// writes its working directory and argv to the file named by
// KESTROW_TEST_RECORD (whole, by renaming), in the record format of
// support/process_record.h, then exits.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/env.h"

int main(int argc, char** argv) {
    const char* out = std::getenv("KESTROW_TEST_RECORD");
    if (!out)
        return 2;
    const std::string temp = std::string(out) + ".part";
    {
        std::ofstream file(temp, std::ios::binary);
        file << kestrow::platform::CurrentDirectory() << '\0' << '\0';
        for (int i = 0; i < argc; ++i)
            file << argv[i] << '\0';
        if (!file.flush())
            return 3;
    }
    return std::rename(temp.c_str(), out) == 0 ? 0 : 4;
}
