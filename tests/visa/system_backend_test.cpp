// SPDX-License-Identifier: MIT
// The system VISA backend against the stand-in libraries of fake_visa/: the
// choice of implementation at each open, what reaches the library, the
// operations a library lacks, and events and statuses handed back in our own
// handles.  The stand-in answers from a script (ZEMRO_FAKE_VISA_SCRIPT) or,
// without one, serves a TCPIP resource with its own copy of our I/O layer.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ZEMRO.h"
#include "emulator_fixture.h"
#include "platform/visa/visa_extensions.h"

using namespace std::chrono_literals;

namespace {

// Checks that a session served by an external VISA library behaves for the caller like one on the
// built-in I/O. The fixture selects the library and its files through environment variables before
// its base sets up. A test typically writes a script of expected commands and answers, opens a
// GPIB or serial name against it, and then compares results, handles and statuses; the log shows
// which library functions were reached. Socket names lead to the emulator instead, through either
// backend, and ZEMRO_ATTR_IO_BACKEND tells which one served them.
const std::string kScript = "/tmp/zemro-fake-visa-script-" + std::to_string(::getpid());
// The process id in both names keeps test processes on one host from sharing files.
const std::string kLog = "/tmp/zemro-fake-visa-log-" + std::to_string(::getpid());

// Each test names its library and script; the log is one file for the whole
// process (the stand-in opens it once), read from where the test began.
class SystemBackend : public zemro::test::EmulatorFixture {
protected:
    // The backend choice is cleared as well, so a value set in the developer's shell cannot change
    // the results.
    void SetUp() override
    {
        ::setenv("ZEMRO_FAKE_VISA_SCRIPT", kScript.c_str(), 1);
        ::setenv("ZEMRO_FAKE_VISA_LOG", kLog.c_str(), 1);
        ::setenv("ZEMRO_VISA_LIBRARY", ZEMRO_FAKE_VISA, 1);
        ::unsetenv("ZEMRO_VISA_BACKEND");
        std::remove(kScript.c_str());
        std::ifstream log(kLog);
        log.seekg(0, std::ios::end);
        // The log grows over the whole process, so its present end marks where this test begins.
        // Before the first library call there is no file, the stream is not good, and the start is
        // 0.
        logStart_ = log.good() ? static_cast<std::streamoff>(log.tellg()) : 0;
        // Runs last, so whatever the base opens already sees the variables set above.
        EmulatorFixture::SetUp();
    }
    void TearDown() override
    {
        // The base shuts down first, while the script and variables its sessions ran under are
        // still in place.
        EmulatorFixture::TearDown();
        std::remove(kScript.c_str());
        ::unsetenv("ZEMRO_VISA_LIBRARY");
        ::unsetenv("ZEMRO_VISA_BACKEND");
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on to open a session. Each call replaces the previous script.
    static void script(const std::string &text) { std::ofstream(kScript) << text; }
    // The operations the library was called for since the test began.
    std::string calls() const
    {
        std::ifstream log(kLog);
        // Without this, a viClose logged by an earlier test could satisfy a later search.
        log.seekg(logStart_);
        std::stringstream s;
        // If nothing was logged, this sets the fail bit on s, but str() still gives an empty
        // string.
        s << log.rdbuf();
        return s.str();
    }
    static ViUInt16 backendOf(ViSession session)
    {
        ViUInt16 b = 0;
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // function that returns a value. After a failure the caller gets 0, which matches neither
        // backend.
        EXPECT_EQ(viGetAttribute(session, ZEMRO_ATTR_IO_BACKEND, &b), VI_SUCCESS);
        return b;
    }
    std::string socketResource() const { return emulator->socketResource(); }

private:
    // Byte offset in kLog at which this test's entries begin.
    std::streamoff logStart_ = 0;
};

TEST_F(SystemBackend, EachOpenGoesWhereItsResourceAndTheChoiceSay)
{
    struct Case {
        const char *what;
        bool gpib;  // GPIB0::18::INSTR (scripted) instead of the emulator's socket
        // 0 leaves the choice open, 1 keeps to the built-in I/O and 2 demands the library. The
        // rows show the precedence: the caller's choice, then the environment's, then what the
        // kind of resource calls for.
        ViUInt16 asked;
        const char *environment;  // ZEMRO_VISA_BACKEND
        ViStatus status;
        // 0 in the row that fails to open, where it is not compared.
        ViUInt16 backend;
    } cases[] = {
        {"our own resource, no choice", false, 0, nullptr, VI_SUCCESS, ZEMRO_VAL_IO_BACKEND_OWN},
        {"our own resource sent to the library", false, 2, nullptr, VI_SUCCESS, ZEMRO_VAL_IO_BACKEND_SYSTEM},
        {"the environment's choice", false, 0, "system", VI_SUCCESS, ZEMRO_VAL_IO_BACKEND_SYSTEM},
        {"the caller's choice over the environment's", false, 1, "system", VI_SUCCESS, ZEMRO_VAL_IO_BACKEND_OWN},
        {"another interface, no choice", true, 0, nullptr, VI_SUCCESS, ZEMRO_VAL_IO_BACKEND_SYSTEM},
        {"another interface kept to ours", true, 1, nullptr, VI_ERROR_RSRC_NFOUND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set or cleared on each pass, so that no row inherits the environment of the one before.
        if (c.environment) ::setenv("ZEMRO_VISA_BACKEND", c.environment, 1);
        else ::unsetenv("ZEMRO_VISA_BACKEND");
        // Lines starting with ">" are commands to expect and those with "<" are answers. The
        // doubled backslash puts the two characters \n into the file as part of the message, while
        // the single one ends the script line.
        if (c.gpib) script("> *IDN?\\n\n< ZOLVEK,ZK9020,SCRIPTED,1\\n\n");
        else std::remove(kScript.c_str());
        const std::string name = c.gpib ? "GPIB0::18::INSTR" : socketResource();
        ViSession s = VI_NULL;
        ASSERT_EQ(zemro::visa::openWithBackend(rm, name.c_str(), VI_NULL, VI_NULL, c.asked, &s), c.status);
        // A refused open leaves no session to examine.
        if (c.status < VI_SUCCESS) continue;
        EXPECT_EQ(backendOf(s), c.backend);
        // Starts as "?" so that the empty name expected of the built-in backend is seen to have
        // been written.
        char library[256] = "?";
        EXPECT_EQ(viGetAttribute(s, ZEMRO_ATTR_IO_BACKEND_LIBRARY, library), VI_SUCCESS);
        EXPECT_STREQ(library, c.backend == ZEMRO_VAL_IO_BACKEND_SYSTEM ? ZEMRO_FAKE_VISA : "");
        char idn[256] = "";
        ASSERT_EQ(viQueryf(s, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
        // The text shows who answered, the script or the emulator. Both backends give the same
        // answer for the socket, which is why the backend attribute is checked separately above.
        EXPECT_STREQ(idn, c.gpib ? "ZOLVEK,ZK9020,SCRIPTED,1" : "ZOLVEK,ZK9020,100042,2.01.05");
        EXPECT_EQ(viClose(s), VI_SUCCESS);
    }
    // 3 is one past the last choice used in the table.
    EXPECT_EQ(zemro::visa::openWithBackend(rm, socketResource().c_str(), VI_NULL, VI_NULL, 3, nullptr),
              VI_ERROR_INV_PARAMETER);
}

TEST_F(SystemBackend, EveryOperationReachesTheLibraryWithItsArguments)
{
    // The second answer is a definite-length block: "#1" announces one length digit, "8" gives
    // eight data bytes, and a line feed ends the message, 12 bytes in total. The fourth data byte
    // is itself a line feed. The "stb" line supplies the value for viReadSTB.
    script("> *IDN?\\n\n< ZOLVEK,ZK9020,SCRIPTED,1\\n\n"
           "> :TRAC? TRACE1\\n\n< #18\\x00\\x01\\x02\\n\\x04\\x05\\x06\\x07\\n\n"
           "stb 0x50\n"
           "> *ESR?\\n\n< 32\\n\n");
    ViSession s = VI_NULL;
    ASSERT_EQ(viOpen(rm, "GPIB0::18::INSTR", VI_NULL, VI_NULL, &s), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(s, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    ViUInt32 tmo = 0;
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 2000u);

    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(s, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(n, 6u);
    char text[64] = "";
    // Success is tested with GE because VISA also has positive completion codes, such as the one
    // for a termination character.
    ASSERT_GE(viRead(s, reinterpret_cast<ViPBuf>(text), sizeof text - 1, &n), VI_SUCCESS);
    EXPECT_EQ(std::string(text, n), "ZOLVEK,ZK9020,SCRIPTED,1\n");

    // A block read in pieces, its line feed inside the data, its rest
    // dropped by finishReply through the message's end.
    ASSERT_EQ(viSetAttribute(s, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(viPrintf(s, ":TRAC? %s\n", "TRACE1"), VI_SUCCESS);
    ViByte block[7] = {};
    // The buffer takes the three header bytes and four data bytes, the last of them the line feed.
    // With the termination character off, the read ends because the count of 7 is reached.
    ASSERT_EQ(viRead(s, block, sizeof block, &n), VI_SUCCESS_MAX_CNT);
    // The length is given because the data holds a zero byte, at which a plain C string would
    // stop.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block), n), std::string("#18\x00\x01\x02\n", 7));
    // Five bytes remain, 4 to 7 and the closing line feed; left unread, they would stand in front
    // of the *ESR? answer.
    EXPECT_EQ(zemro::visa::finishReply(s), VI_SUCCESS);

    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(s, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x50);
    ViInt32 esr = -1;
    ASSERT_EQ(viQueryf(s, "*ESR?\n", "%d", &esr), VI_SUCCESS);
    EXPECT_EQ(esr, 32);
    EXPECT_EQ(viClear(s), VI_SUCCESS);
    EXPECT_EQ(viFlush(s, VI_READ_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(viSetBuf(s, VI_READ_BUF, 4000), VI_SUCCESS);
    EXPECT_EQ(zemro::visa::settle(s), VI_SUCCESS);
    zemro::visa::ScanResult scan{};
    EXPECT_EQ(zemro::visa::lastScan(s, &scan), VI_ERROR_NSUP_OPER);  // a library keeps no such record

    // The library's words for its own session's status.
    char desc[256] = "";
    // Passing the session, not VI_NULL, is what brings the library's own wording; the prefix
    // checked next marks it as such.
    EXPECT_EQ(viStatusDesc(s, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_EQ(std::string(desc).rfind("[fake VISA] ", 0), 0u) << desc;

    // Our attribute cannot be written; the library's are.
    EXPECT_EQ(viSetAttribute(s, ZEMRO_ATTR_IO_BACKEND, ZEMRO_VAL_IO_BACKEND_OWN), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viClose(s), VI_SUCCESS);
    EXPECT_EQ(viClose(s), VI_ERROR_INV_OBJECT);

    const std::string log = calls();
    // viPrintf and viQueryf appear under their va_list names, because a variadic function cannot
    // pass its "..." on directly.
    for (const char *op : {"viOpen", "viSetAttribute", "viGetAttribute", "viWrite", "viRead", "viVPrintf", "viReadSTB",
                           "viVQueryf", "viClear", "viFlush", "viSetBuf", "viStatusDesc", "viClose"})
        EXPECT_NE(log.find(std::string(op) + "\n"), std::string::npos) << op << " never reached the library";
}

TEST_F(SystemBackend, AMissingFunctionFailsOnlyTheOperationsThatNeedIt)
{
    ::setenv("ZEMRO_VISA_LIBRARY", ZEMRO_FAKE_VISA_MINIMAL, 1);
    script("> *IDN?\\n\n< ZOLVEK,ZK9020,SCRIPTED,1\\n\n");
    ViSession s = VI_NULL;
    // The manager dates from SetUp, when the variable still named the full library; this open has
    // to go by the new value.
    ASSERT_EQ(viOpen(rm, "GPIB0::18::INSTR", VI_NULL, VI_NULL, &s), VI_SUCCESS);
    ViUInt32 n = 0;
    EXPECT_EQ(viWrite(s, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
    char text[64] = "";
    EXPECT_GE(viRead(s, reinterpret_cast<ViPBuf>(text), sizeof text - 1, &n), VI_SUCCESS);
    EXPECT_EQ(std::string(text, n), "ZOLVEK,ZK9020,SCRIPTED,1\n");
    ViUInt16 stb = 0;
    ViInt32 value = 0;
    // Raw write and read just worked, yet the formatted calls are refused: the layer does not
    // rebuild a missing function from the ones that are there.
    EXPECT_EQ(viPrintf(s, "*CLS\n"), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viScanf(s, "%d", &value), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viQueryf(s, "*ESR?\n", "%d", &value), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viReadSTB(s, &stb), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viClear(s), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viSetBuf(s, VI_READ_BUF, 4000), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viEnableEvent(s, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viWaitOnEvent(s, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NSUP_OPER);
    // Still usable after all that.
    EXPECT_EQ(viSetAttribute(s, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    // Answered even though the library lacks so much, because this attribute belongs to our own
    // layer.
    EXPECT_EQ(backendOf(s), ZEMRO_VAL_IO_BACKEND_SYSTEM);
    EXPECT_EQ(viClose(s), VI_SUCCESS);
}

TEST_F(SystemBackend, WithoutALibraryOtherInterfacesAreRefusedAsBefore)
{
    struct Case {
        const char *what;
        const char *library;
        ViUInt16 asked;
        ViStatus status;
        // A fragment that shows the cause, such as the path that could not be loaded or the
        // function that was not found.
        const char *said;  // in the status description of the failed open
    } cases[] = {
        {"no such file", "/nonexistent/libvisa.so", 0, VI_ERROR_RSRC_NFOUND, "/nonexistent/libvisa.so"},
        {"no such file, library asked for", "/nonexistent/libvisa.so", 2, VI_ERROR_LIBRARY_NFOUND, "no system VISA"},
        {"a library that is no VISA", "libm.so.6", 0, VI_ERROR_RSRC_NFOUND, "has no viOpenDefaultRM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("ZEMRO_VISA_LIBRARY", c.library, 1);
        // Preset to a non-null value, so the check below shows that a failed open resets the
        // output.
        ViSession s = 0x1234;
        EXPECT_EQ(zemro::visa::openWithBackend(rm, "GPIB0::18::INSTR", VI_NULL, VI_NULL, c.asked, &s), c.status);
        EXPECT_EQ(s, VI_NULL);
        char desc[256] = "";
        // There is no session to ask, so the detail has to be kept from the failed open; keep this
        // call directly after it.
        viStatusDesc(VI_NULL, c.status, desc);
        EXPECT_NE(std::string(desc).find(c.said), std::string::npos) << desc;
    }
    // Our own resources never need the library.
    ViSession s = VI_NULL;
    // The variable still names the math library from the last row, so success here shows that a
    // socket resource opens without a usable VISA library.
    ASSERT_EQ(viOpen(rm, socketResource().c_str(), VI_NULL, VI_NULL, &s), VI_SUCCESS);
    EXPECT_EQ(backendOf(s), ZEMRO_VAL_IO_BACKEND_OWN);
    viClose(s);
}

// What the handler heard, on the library's thread.
struct Heard {
    // Set before the handler is installed; the handler compares it with the session it is called
    // for.
    ViSession session;
    // Atomic because the handler increments it on another thread while the test polls it.
    std::atomic<int> count{0};
};

// Counts a request only if the event type, the context's own attribute and the session handle
// agree, so a foreign handle leaves the count at 0 and fails the test. The context is not closed
// here: VISA releases it once the handler returns.
ViStatus _VI_FUNCH countRequest(ViSession vi, ViEventType type, ViEvent event, ViAddr user)
{
    // The pointer that was given to viInstallHandler.
    auto *seen = static_cast<Heard *>(user);
    ViEventType asked = 0;
    // The context is one of ours: its attributes answer here.
    if (type == VI_EVENT_SERVICE_REQ && viGetAttribute(event, VI_ATTR_EVENT_TYPE, &asked) == VI_SUCCESS &&
        asked == VI_EVENT_SERVICE_REQ && vi == seen->session)
        ++seen->count;
    return VI_SUCCESS;
}

TEST_F(SystemBackend, EventsComeBackInOurHandles)
{
    // Each command is followed by one service request: the first feeds the queue half of the test,
    // the second the handler half.
    script("> *SRE 32\\n\nsrq\n> *OPC\\n\nsrq\n");
    ViSession s = VI_NULL;
    ASSERT_EQ(viOpen(rm, "GPIB0::18::INSTR", VI_NULL, VI_NULL, &s), VI_SUCCESS);
    // Enabled before the command that triggers the request, since an event raised earlier would
    // not be queued.
    ASSERT_EQ(viEnableEvent(s, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(s, "*SRE 32\n"), VI_SUCCESS);
    ViEventType type = 0;
    ViEvent context = VI_NULL;
    ASSERT_EQ(viWaitOnEvent(s, VI_EVENT_SERVICE_REQ, 5000, &type, &context), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    ViEventType asked = 0;
    EXPECT_EQ(viGetAttribute(context, VI_ATTR_EVENT_TYPE, &asked), VI_SUCCESS);
    EXPECT_EQ(asked, VI_EVENT_SERVICE_REQ);
    // A context obtained from viWaitOnEvent belongs to the caller, who has to close it.
    EXPECT_EQ(viClose(context), VI_SUCCESS);
    // With a timeout of 0 this only looks at the queue, and finding it empty shows that one
    // request gave exactly one event.
    EXPECT_EQ(viWaitOnEvent(s, VI_EVENT_SERVICE_REQ, 0, &type, nullptr), VI_ERROR_TMO);
    // The queue is switched off before the handler takes over, so the second request is delivered
    // one way only.
    EXPECT_EQ(viDisableEvent(s, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);

    // Lives on the stack, so the handler that points to it has to be uninstalled before the test
    // returns.
    Heard seen{s};
    // Installed before being enabled, since VISA refuses VI_HNDLR for a session that has no
    // handler.
    ASSERT_EQ(viInstallHandler(s, VI_EVENT_SERVICE_REQ, countRequest, &seen), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(s, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(s, "*OPC\n"), VI_SUCCESS);
    // Delivery is asynchronous: polls for up to 500 x 10 ms = 5 s and stops at the first call.
    for (int i = 0; i < 500 && seen.count.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(seen.count.load(), 1);
    EXPECT_EQ(viDisableEvent(s, VI_EVENT_SERVICE_REQ, VI_HNDLR), VI_SUCCESS);
    EXPECT_EQ(viUninstallHandler(s, VI_EVENT_SERVICE_REQ, countRequest, &seen), VI_SUCCESS);
    // The same handler and user pointer again: the pair is already gone, so the reference is no
    // longer valid.
    EXPECT_EQ(viUninstallHandler(s, VI_EVENT_SERVICE_REQ, countRequest, &seen), VI_ERROR_INV_HNDLR_REF);
    EXPECT_EQ(viClose(s), VI_SUCCESS);
}

TEST_F(SystemBackend, ClosingTheManagerClosesItsLibrarySessions)
{
    script("> *IDN?\\n\n< X\\n\n");
    // A manager of its own, so that closing it leaves the fixture's rm intact for TearDown.
    ViSession manager = VI_NULL, s = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    // A serial name, showing that interfaces other than GPIB go to the library too.
    ASSERT_EQ(viOpen(manager, "ASRL/dev/ttyUSB0::INSTR", VI_NULL, VI_NULL, &s), VI_SUCCESS);
    EXPECT_EQ(backendOf(s), ZEMRO_VAL_IO_BACKEND_SYSTEM);
    ASSERT_EQ(viClose(manager), VI_SUCCESS);
    ViUInt32 n = 0;
    EXPECT_EQ(viWrite(s, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_ERROR_INV_OBJECT);
    // The refused write shows that our handle is dead; the log shows that the library was told to
    // close as well.
    EXPECT_NE(calls().find("viClose\n"), std::string::npos);
}

TEST_F(SystemBackend, TheDriversBackendOptionChoosesAndIoBackendTells)
{
    struct Case {
        const char *options;
        ViStatus status;
        ViInt32 backend;
    } cases[] = {
        {"", VI_SUCCESS, 1},
        {"Backend=own", VI_SUCCESS, 1},
        {"backend=SYSTEM,Cache=0", VI_SUCCESS, 2},
        {"Backend=auto", VI_SUCCESS, 1},
        {"Backend=vendor", static_cast<ViStatus>(0xBFFA004C), 0},  // a bad option value
    };
    const std::string resource = socketResource();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        ViSession vi = VI_NULL;
        // The driver's parameters are non-const ViChar pointers, hence the casts.
        ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>(resource.c_str()), VI_TRUE, VI_FALSE,
                                        const_cast<ViChar *>(c.options), &vi),
                  c.status);
        if (c.status < VI_SUCCESS) continue;
        ViInt32 backend = 0;
        char library[256] = "?";
        EXPECT_EQ(ZEMRO_IoBackend(vi, &backend, sizeof library, library), VI_SUCCESS);
        EXPECT_EQ(backend, c.backend);
        EXPECT_STREQ(library, c.backend == 2 ? ZEMRO_FAKE_VISA : "");
        // Too small for the library's path: 7 characters and the terminating zero fit, and the
        // call still reports success.
        char cut[8] = "?";
        EXPECT_EQ(ZEMRO_IoBackend(vi, &backend, sizeof cut, cut), VI_SUCCESS);
        EXPECT_EQ(std::string(cut), std::string(library).substr(0, 7));
        // A null output and, in the next call, a negative size are refused with the same status.
        EXPECT_EQ(ZEMRO_IoBackend(vi, nullptr, 0, nullptr), static_cast<ViStatus>(0xBFFA000F));
        EXPECT_EQ(ZEMRO_IoBackend(vi, &backend, -1, library), static_cast<ViStatus>(0xBFFA000F));
        // The driver works unchanged through either.
        ViReal64 start = -1;
        EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, 1e9), VI_SUCCESS);
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &start), VI_SUCCESS);
        // An exact comparison is fine, since a double holds 1e9 without rounding.
        EXPECT_EQ(start, 1e9);
        EXPECT_EQ(ZEMRO_close(vi), VI_SUCCESS);
    }
}

}  // namespace
