// SPDX-License-Identifier: MIT
// The logical-name file.  Input: the name to look up on the first line, the
// caller's option string on the second, the file after that.  The engine
// reads the file by path, so the input is written to one scratch file per
// process that ZEMRO_CONFIG points at.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ivi/engine_session.h"
#include "input.h"
#include "platform/ivi/ivi.h"

using namespace zemro;

namespace {

char gPath[] = "/tmp/zemro-fuzz-conf-XXXXXX";

void removeFile() { ::unlink(gPath); }

std::string line(std::string &text)
{
    const std::size_t lf = text.find('\n');
    std::string first = text.substr(0, lf);
    text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    return first;
}

bool terminated(const char *buf) { return std::memchr(buf, '\0', 256) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const int fd = ::mkstemp(gPath);
    if (fd < 0) fuzz::fail("cannot create the scratch configuration file");
    ::close(fd);
    std::atexit(removeFile);
    ::setenv("ZEMRO_CONFIG", gPath, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string file(reinterpret_cast<const char *>(data), size);
    const std::string name = line(file);
    const std::string callerOptions = line(file);
    std::FILE *f = std::fopen(gPath, "wb");
    if (!f) fuzz::fail("cannot write the scratch configuration file");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    // Exactly the ViChar[256] the callers pass, on the heap so that one byte too many shows.
    auto resource = std::make_unique<char[]>(256);
    auto options = std::make_unique<char[]>(256);
    ViBoolean logical = 7;
    const ViStatus st = Ivi_GetInfoFromResourceName(const_cast<ViChar *>(name.c_str()),
                                                    const_cast<ViChar *>(callerOptions.c_str()), resource.get(),
                                                    options.get(), &logical);
    ZEMRO_FUZZ_CHECK(st == VI_SUCCESS || st == IVI_ERROR_INVALID_FILE_FORMAT || st == IVI_ERROR_BAD_OPTION_NAME ||
                     st == IVI_ERROR_BAD_OPTION_VALUE || st == IVI_ERROR_MISSING_OPTION_NAME ||
                     st == IVI_ERROR_MISSING_OPTION_VALUE || st == IVI_ENGINE_ERROR_TEXT_TOO_LONG);
    if (st != VI_SUCCESS) return 0;
    ZEMRO_FUZZ_CHECK(terminated(resource.get()) && terminated(options.get()));
    ZEMRO_FUZZ_CHECK(logical == VI_TRUE || logical == VI_FALSE);
    if (!logical) {
        // Not a name of the file: both come back unchanged (as C strings: up to a zero byte).
        ZEMRO_FUZZ_CHECK(std::strcmp(name.c_str(), resource.get()) == 0 &&
                         std::strcmp(callerOptions.c_str(), options.get()) == 0);
        return 0;
    }
    // The merged options are good options, and a session created from them
    // takes the name's defaults (which may name attributes it does not have).
    ivi::Options merged;
    ZEMRO_FUZZ_CHECK(ivi::parseOptions(options.get(), merged, "merged") == VI_SUCCESS);
    ViSession vi = VI_NULL;
    ZEMRO_FUZZ_CHECK(Ivi_SpecificDriverNew("FUZZ", options.get(), &vi) == VI_SUCCESS);
    Ivi_ApplyDefaultSetup(vi);
    ZEMRO_FUZZ_CHECK(Ivi_Dispose(vi) == VI_SUCCESS);
    return 0;
}
