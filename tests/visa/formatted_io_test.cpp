// SPDX-License-Identifier: MIT
// viPrintf / viScanf / viQueryf: formats against exact replies (a scripted
// peer), with the driver's buffer settings.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "peer_session.h"

using namespace std::chrono_literals;
using zemro::test::PeerSessionTest;

// Drives the formatted calls on one session against a scripted peer. A write test calls viPrintf
// and compares the bytes that reach the peer. A scan test has the peer send an exact reply, calls
// viScanf, then checks the status and the outputs separately, because a mismatch still returns
// success. Query tests register command and answer pairs first and let viQueryf do both halves.
// Steps of one test share the session and its buffers, so bytes that one step leaves behind could
// spoil the next, and several tests look for just that.
class FormattedIo : public PeerSessionTest {
protected:
    void SetUp() override
    {
        // An override takes the place of the base SetUp, so without this explicit call the base's
        // preparation would be skipped. The settings follow it because they apply on top of what
        // it prepares.
        PeerSessionTest::SetUp();
        driverSettings();
    }
};

TEST_F(FormattedIo, PrintfConversions)
{
    // The call is held as a function because the variable arguments differ in number and type from
    // row to row and could not be stored in a plain table.
    struct Case {
        const char *expected;
        std::function<ViStatus(ViSession)> call;
    };
    const Case cases[] = {
        {":SENS:FREQ:STAR 1000000000.000000\n", [](ViSession v) { return viPrintf(v, ":SENS:FREQ:STAR %lf\n", 1e9); }},
        {"F -2.500000\n", [](ViSession v) { return viPrintf(v, "F %f\n", -2.5); }},
        {"D 42 -7 12\n", [](ViSession v) { return viPrintf(v, "D %d %ld %hd\n", 42, ViInt32{-7}, 12); }},
        {"W [   42][42   ][+0042][ 3]\n", [](ViSession v) { return viPrintf(v, "W [%5d][%-5d][%+05d][% d]\n", 42, 42, 42, 3); }},
        {"E 1.234560e+03 1.2E-05\n", [](ViSession v) { return viPrintf(v, "E %e %.1E\n", 1234.56, 1.2e-5); }},
        {"G 0.0001 1e+20 3.14159\n", [](ViSession v) { return viPrintf(v, "G %g %g %g\n", 1e-4, 1e20, 3.14159265); }},
        {"P 3.14 [  2.7]\n", [](ViSession v) { return viPrintf(v, "P %.2lf [%5.1f]\n", 3.14159, 2.71828); }},
        {":TRAC? TRACE1\n", [](ViSession v) { return viPrintf(v, ":TRAC? %s\n", "TRACE1"); }},
        {"S [  ab][ab  ][abc]\n", [](ViSession v) { return viPrintf(v, "S [%4s][%-4s][%.3s]\n", "ab", "ab", "abcdef"); }},
        {"C x 100%\n", [](ViSession v) { return viPrintf(v, "C %c 100%%\n", 'x'); }},
        {"X ff 0X1F 17\n", [](ViSession v) { return viPrintf(v, "X %x %#X %o\n", 255u, 31u, 15u); }},
        {"Star [   7]\n", [](ViSession v) { return viPrintf(v, "Star [%*d]\n", 4, 7); }},
        {"esc\t\\\n", [](ViSession v) { return viPrintf(v, "esc\\t\\\\\\n"); }},
    };
    // The peer is compared with everything sent so far, not just the latest row, so a stray or
    // missing byte between two rows shows up as well.
    std::string all;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        all += c.expected;
        // The bytes travel over a connection, so a successful viPrintf does not mean that the peer
        // has read them yet; hence a wait with a limit instead of a direct comparison.
        EXPECT_TRUE(peer.waitFor(all, 2s)) << peer.received();
    }
}

TEST_F(FormattedIo, PrintfRejectsBadFormatsAndSendsNothing)
{
    // A format that ends right after % is malformed, while %k is complete but names a conversion
    // that is not supported, so the two give different errors.
    EXPECT_EQ(viPrintf(vi, "X %", 1), VI_ERROR_INV_FMT);
    EXPECT_EQ(viPrintf(vi, "X %k\n", 1), VI_ERROR_NSUP_FMT);
    // A null string argument and a null format are both reported as a bad user buffer instead of
    // being read.
    EXPECT_EQ(viPrintf(vi, "X %s\n", static_cast<const char *>(nullptr)), VI_ERROR_USER_BUF);
    EXPECT_EQ(viPrintf(vi, nullptr), VI_ERROR_USER_BUF);
    // This valid message serves as a marker: had a rejected format sent its leading "X " or left
    // it in the write buffer, those bytes would arrive ahead of "ok".
    EXPECT_EQ(viPrintf(vi, "ok\n"), VI_SUCCESS);
    ASSERT_TRUE(peer.waitFor("ok\n"));
    EXPECT_EQ(peer.received(), "ok\n");
}

// Each case: the reply, the scan, and what the outputs hold afterwards.
// Outputs start at known values so that untouched ones show.
TEST_F(FormattedIo, ScanfConversions)
{
    // The lambda returns its outputs joined into one text, so rows with different output types can
    // share a table, and hands back the status through the reference.
    struct Case {
        const char *reply;
        std::function<std::string(ViSession, ViStatus &)> scan;
        const char *expected;
        ViStatus status;
    };
    // Arguments are taken by value, so character arrays arrive as pointers that suit %s. snprintf
    // cuts the text at the size of out and always terminates it.
    auto fmt = [](const char *f, auto... v) {
        char out[1024];
        std::snprintf(out, sizeof out, f, v...);
        return std::string(out);
    };
    // The table keeps bare pointers into these three strings, so they must be named variables that
    // outlive it. This one is 1 followed by 200 zeros, thus 1e200.
    const std::string longInteger = "1" + std::string(200, '0') + "\n";
    // After 150 zeros the digits 25 stand for 2.5e-151; the exponent E+3 raises that to 2.5e-148,
    // the value the row expects.
    const std::string longFraction = "0." + std::string(150, '0') + "25E+3\n";
    // The row that uses this scans a %d after the number. Its output stays 7 only if no digits of
    // the long fraction are left over for it.
    const std::string longThirds = "3." + std::string(300, '3') + "\n";
    // For %#s the count goes in as the buffer's capacity and comes back as the characters stored:
    // with 5, ABCDEFGHIJ gives ABCD plus the terminator and a count of 4. In the reply 5;"x" the
    // number is stored, then the comma of the format meets the semicolon and the scan stops, so
    // msg keeps "untouched". %i picks the base from the prefix: 0x1F is 31 and 017 is 15. An
    // exponent letter without digits, as in 1e, still yields 1.
    const Case cases[] = {
        {"1.5E+09\n", [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%.1f", d); }, "1500000000.0", VI_SUCCESS},
        {"-2.25\n", [&](ViSession v, ViStatus &st) { float f = -1; st = viScanf(v, "%f", &f); return fmt("%.2f", f); }, "-2.25", VI_SUCCESS},
        {"+42\n", [&](ViSession v, ViStatus &st) { int d = -1; st = viScanf(v, "%d", &d); return fmt("%d", d); }, "42", VI_SUCCESS},
        {"0,\"No error\"\n", [&](ViSession v, ViStatus &st) { ViInt32 code = 99; char msg[257] = "untouched"; st = viScanf(v, "%ld,\"%256[^\"]", &code, msg); return fmt("%d|%s", code, msg); }, "0|No error", VI_SUCCESS},
        {"-222,\"Data out of range\"\n", [&](ViSession v, ViStatus &st) { ViInt16 code = 99; char msg[257] = "untouched"; st = viScanf(v, "%hd,\"%256[^\"]", &code, msg); return fmt("%d|%s", code, msg); }, "-222|Data out of range", VI_SUCCESS},
        {"0,\"Self-test passed\"\n", [&](ViSession v, ViStatus &st) { ViInt16 code = 99; char msg[257] = "untouched"; st = viScanf(v, "%hd,\"%256[^\"]", &code, msg); return fmt("%d|%s", code, msg); }, "0|Self-test passed", VI_SUCCESS},
        // A reply that does not match stops the scan; the later outputs keep their values.
        {"garbage\n", [&](ViSession v, ViStatus &st) { ViInt32 code = 99; char msg[257] = "untouched"; st = viScanf(v, "%ld,\"%256[^\"]", &code, msg); return fmt("%d|%s", code, msg); }, "99|untouched", VI_SUCCESS},
        {"5;\"x\"\n", [&](ViSession v, ViStatus &st) { ViInt32 code = 99; char msg[257] = "untouched"; st = viScanf(v, "%ld,\"%256[^\"]", &code, msg); return fmt("%d|%s", code, msg); }, "5|untouched", VI_SUCCESS},
        {"ZOLVEK,ZK9020,100042,2.01.05\n", [&](ViSession v, ViStatus &st) { char fw[512] = "none"; st = viScanf(v, "%*[^,],%*[^,],%*[^,],%256[^\n]", fw); return std::string(fw); }, "2.01.05", VI_SUCCESS},
        {"ZOLVEK,ZK9020,\n", [&](ViSession v, ViStatus &st) { char fw[512] = "none"; st = viScanf(v, "%*[^,],%*[^,],%*[^,],%256[^\n]", fw); return std::string(fw); }, "none", VI_SUCCESS},
        {"SPECTRUM\n", [&](ViSession v, ViStatus &st) { ViInt32 n = 512; char t[512] = ""; st = viScanf(v, "%#s", &n, t); return fmt("%d|%s", n, t); }, "8|SPECTRUM", VI_SUCCESS},
        {"ABCDEFGHIJ\n", [&](ViSession v, ViStatus &st) { ViInt32 n = 5; char t[16] = "zzzzzzzzzzzzzzz"; st = viScanf(v, "%#s", &n, t); return fmt("%d|%s", n, t); }, "4|ABCD", VI_SUCCESS},
        {"hello world\n", [&](ViSession v, ViStatus &st) { char a[16] = "", b[16] = ""; st = viScanf(v, "%s %s", a, b); return fmt("%s|%s", a, b); }, "hello|world", VI_SUCCESS},
        {"abcdef\n", [&](ViSession v, ViStatus &st) { char a[16] = "", b[16] = ""; st = viScanf(v, "%3s%2s", a, b); return fmt("%s|%s", a, b); }, "abc|de", VI_SUCCESS},
        {"xy\n", [&](ViSession v, ViStatus &st) { char a = '?', b = '?'; st = viScanf(v, "%c%c", &a, &b); return fmt("%c%c", a, b); }, "xy", VI_SUCCESS},
        {"12abc34\n", [&](ViSession v, ViStatus &st) { int a = -1, b = -1; char s[8] = ""; st = viScanf(v, "%d%[a-c]%d", &a, s, &b); return fmt("%d|%s|%d", a, s, b); }, "12|abc|34", VI_SUCCESS},
        {"  7 , 8\n", [&](ViSession v, ViStatus &st) { int a = -1, b = -1; st = viScanf(v, " %d , %d", &a, &b); return fmt("%d|%d", a, b); }, "7|8", VI_SUCCESS},
        {"1,2,3\n", [&](ViSession v, ViStatus &st) { int a = -1; st = viScanf(v, "%*d,%*d,%d", &a); return fmt("%d", a); }, "3", VI_SUCCESS},
        {"0x1F 017 ff\n", [&](ViSession v, ViStatus &st) { int a = -1, b = -1; unsigned c = 0; st = viScanf(v, "%i %i %x", &a, &b, &c); return fmt("%d|%d|%u", a, b, c); }, "31|15|255", VI_SUCCESS},
        {"9.91E37\n", [&](ViSession v, ViStatus &st) { double d = 0; st = viScanf(v, "%lf", &d); return fmt("%.3g", d); }, "9.91e+37", VI_SUCCESS},
        {"100%\n", [&](ViSession v, ViStatus &st) { int d = 0; st = viScanf(v, "%d%%", &d); return fmt("%d", d); }, "100", VI_SUCCESS},
        // Fields wider than the width stay for later conversions.
        {"123456\n", [&](ViSession v, ViStatus &st) { int a = -1, b = -1; st = viScanf(v, "%2d%d", &a, &b); return fmt("%d|%d", a, b); }, "12|3456", VI_SUCCESS},
        // An empty reply: the message ends before the number; nothing is stored.
        {"\n", [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%g", d); }, "-1", VI_SUCCESS},
        // Numbers their target cannot hold are no match, never stored cut to size.
        {"4294967297\n", [&](ViSession v, ViStatus &st) { ViInt32 d = -1; st = viScanf(v, "%ld", &d); return fmt("%d", d); }, "-1", VI_SUCCESS},
        {"2147483648\n", [&](ViSession v, ViStatus &st) { int d = -1; st = viScanf(v, "%d", &d); return fmt("%d", d); }, "-1", VI_SUCCESS},
        {"-2147483648\n", [&](ViSession v, ViStatus &st) { int d = -1; st = viScanf(v, "%d", &d); return fmt("%d", d); }, "-2147483648", VI_SUCCESS},
        {"40000\n", [&](ViSession v, ViStatus &st) { ViInt16 d = -1; st = viScanf(v, "%hd", &d); return fmt("%d", d); }, "-1", VI_SUCCESS},
        {"99999999999999999999999\n", [&](ViSession v, ViStatus &st) { long long d = -1; st = viScanf(v, "%lld", &d); return fmt("%lld", d); }, "-1", VI_SUCCESS},
        {"-9223372036854775808\n", [&](ViSession v, ViStatus &st) { long long d = -1; st = viScanf(v, "%lld", &d); return fmt("%lld", d); }, "-9223372036854775808", VI_SUCCESS},
        {"-9223372036854775809\n", [&](ViSession v, ViStatus &st) { long long d = -1; st = viScanf(v, "%lld", &d); return fmt("%lld", d); }, "-1", VI_SUCCESS},
        // A mantissa of any length reads as the number it spells.
        {longInteger.c_str(), [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%.6e", d); }, "1.000000e+200", VI_SUCCESS},
        {longFraction.c_str(), [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%.6e", d); }, "2.500000e-148", VI_SUCCESS},
        {longThirds.c_str(), [&](ViSession v, ViStatus &st) { double d = -1; int after = 7; st = viScanf(v, "%lf%d", &d, &after); return fmt("%.15f|%d", d, after); }, "3.333333333333333|7", VI_SUCCESS},
        {"1e\n", [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%g", d); }, "1", VI_SUCCESS},
        {"-0.0\n", [&](ViSession v, ViStatus &st) { double d = -1; st = viScanf(v, "%lf", &d); return fmt("%g", d); }, "-0", VI_SUCCESS},
        {"1\n", [&](ViSession v, ViStatus &st) { int d = -1; st = viScanf(v, "%q", &d); return fmt("%d", d); }, "-1", VI_ERROR_NSUP_FMT},
        {"1\n", [&](ViSession v, ViStatus &st) { char s[4] = "?"; st = viScanf(v, "%[abc", s); return std::string(s); }, "?", VI_ERROR_INV_FMT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_TRUE(peer.send(c.reply));
        // No row expects this value, so a scan whose status was not stored would fail the
        // comparison below.
        ViStatus st = 12345;
        // This has to run before the status is compared, because the lambda fills st on the way.
        EXPECT_EQ(c.scan(vi, st), c.expected);
        EXPECT_EQ(st, c.status);
        // The next case must see only its own reply: what the scan left was
        // discarded (flush on access), or is dropped here if the scan failed.
        if (st < VI_SUCCESS) {
            // A rejected format may return before the reply has arrived. Clearing at once could
            // then miss those bytes, and the next row would read them.
            std::this_thread::sleep_for(20ms);
            ASSERT_EQ(viClear(vi), VI_SUCCESS);
        }
    }
}

TEST_F(FormattedIo, ScanReadsOnUntilTheTermCharOfAReplyInPieces)
{
    // The unread tail ("\"\n") arrives after the scan is satisfied; it is
    // still part of this reply and must not reach the next scan.
    std::thread dribble([&] {
        // The pieces come from a second thread because viScanf blocks while it waits for them. The
        // first stops inside the quoted text, the second brings the closing quote, the third ends
        // the reply, and the last is a reply of its own.
        peer.send("-113,\"Undefined header");
        std::this_thread::sleep_for(50ms);
        peer.send("\"");
        std::this_thread::sleep_for(50ms);
        peer.send("\n");
        std::this_thread::sleep_for(50ms);
        peer.send("0,\"No error\"\n");
    });
    ViInt32 code = 1;
    char msg[257] = "";
    // %256[^"] stops at the closing quote without consuming it, so both outputs are complete about
    // 50 ms before the newline is sent.
    ASSERT_EQ(viScanf(vi, "%ld,\"%256[^\"]", &code, msg), VI_SUCCESS);
    EXPECT_EQ(code, -113);
    EXPECT_STREQ(msg, "Undefined header");
    // If the quote and newline were still waiting, %ld would meet the quote, match nothing and
    // leave code at -113.
    ASSERT_EQ(viScanf(vi, "%ld,\"%256[^\"]", &code, msg), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(msg, "No error");
    dribble.join();
}

TEST_F(FormattedIo, ScanLongerThanTheReadBufferRefills)
{
    // The reply is 300 letters plus a space, 77 and a newline, 304 bytes in all, so a buffer of 16
    // has to be filled at least 19 times.
    ASSERT_EQ(viSetBuf(vi, VI_READ_BUF, 16), VI_SUCCESS);
    std::string text(300, 'k');
    ASSERT_TRUE(peer.send(text + " 77\n"));
    ViInt32 n = 512;
    char buf[512];
    int tail = 0;
    ASSERT_EQ(viScanf(vi, "%#s%d", &n, buf, &tail), VI_SUCCESS);
    EXPECT_EQ(n, 300);
    EXPECT_EQ(std::string(buf), text);
    // The second number shows that the scan kept its place across the refills and that %#s stopped
    // at the space.
    EXPECT_EQ(tail, 77);
}

TEST_F(FormattedIo, ScanTimesOutAndLosesConnection)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    double d = -1;
    // Nothing has been sent, so the short time-out must end the scan, and d must keep its starting
    // value.
    EXPECT_EQ(viScanf(vi, "%lf", &d), VI_ERROR_TMO);
    EXPECT_EQ(d, -1);
    ASSERT_TRUE(peer.send("3.5"));
    peer.closeConnection();
    // The time-out is raised so that the closed connection, not the clock, is what ends the next
    // scan.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    char s[8] = "";
    // The reply has no newline. The digits received before the close are still converted and
    // stored in d; the error arises when the scan needs more input for %s.
    EXPECT_EQ(viScanf(vi, "%lf%s", &d, s), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d, 3.5);
}

TEST_F(FormattedIo, ReadBufferKeptWithoutFlushOnAccess)
{
    // With this mode the rest of a reply stays buffered between calls. The first scan takes "1,"
    // and the second finds "2" without the peer sending anything more.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_DISABLE), VI_SUCCESS);
    ASSERT_TRUE(peer.send("1,2\n"));
    int a = 0, b = 0;
    ASSERT_EQ(viScanf(vi, "%d,", &a), VI_SUCCESS);
    ASSERT_EQ(viScanf(vi, "%d", &b), VI_SUCCESS);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(FormattedIo, QueryfWritesThenReads)
{
    peer.reply(":SENS:FREQ:CENT?\n", "1.325E+10\n");
    peer.reply("*IDN?\n", "ZOLVEK,ZK9020,100042,2.01.05\n");
    double center = 0;
    ASSERT_EQ(viQueryf(vi, ":SENS:FREQ:CENT?\n", "%lf", &center), VI_SUCCESS);
    EXPECT_EQ(center, 1.325e10);
    ViInt32 n = 512;
    char idn[512];
    // The arguments for the write format come first, then those for the read format: "*IDN?" fills
    // %s, while n and idn serve %#s.
    ASSERT_EQ(viQueryf(vi, "%s\n", "%#s", "*IDN?", &n, idn), VI_SUCCESS);
    EXPECT_STREQ(idn, "ZOLVEK,ZK9020,100042,2.01.05");
    // Four fields of 6, 6, 6 and 7 characters and three commas make 28; the newline is not
    // counted.
    EXPECT_EQ(n, 28);
    // Even when writes are held until the buffer fills, a query sends its command.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL), VI_SUCCESS);
    // With the END indication off too, neither a full buffer nor an end of message would push out
    // this short command.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    // Reset so that the value from the first query cannot satisfy the check on this one.
    center = 0;
    ASSERT_EQ(viQueryf(vi, ":SENS:FREQ:CENT?\n", "%lf", &center), VI_SUCCESS);
    EXPECT_EQ(center, 1.325e10);
}

namespace {

// A comma-decimal locale: an installed one, or one built for the test.
bool useCommaLocale(std::string &why)
{
    // A successful setlocale switches the whole process and stays in force on return, so the
    // caller has to set it back.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) return true;
    // mkdtemp writes the chosen name over the X characters, which is why this is a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/zemro-locale-XXXXXX";
    if (!::mkdtemp(dir)) {
        why = "no temporary directory";
        return false;
    }
    // The output directory carries the same name that setlocale asks for below, since the C
    // library looks for that name under LOCPATH.
    std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        why = "no comma-decimal locale installed and localedef could not build de_DE.UTF-8 (package locales)";
        return false;
    }
    ::setenv("LOCPATH", dir, 1);
    // LOCPATH has to be set by now, or the search would not include the new directory.
    bool loaded = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The loaded locale is mapped into memory; its files are not needed any more.
    std::system((std::string("rm -rf ") + dir).c_str());
    if (!loaded) {
        why = "a locale built with localedef could not be loaded";
        return false;
    }
    return true;
}

}  // namespace

TEST_F(FormattedIo, NumbersIgnoreTheProcessLocale)
{
    std::string why;
    // A machine without such a locale cannot run this check, so the test is skipped with the
    // reason and not failed.
    if (!useCommaLocale(why)) GTEST_SKIP() << why;
    char probe[16];
    // Proves that the C library now really prints a comma. With a locale that kept the point, the
    // checks below would pass without showing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (std::string(probe) != "1,5") {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "the locale loaded does not use a decimal comma";
    }
    // The three statuses are kept and compared after the locale is back to C. A conversion that
    // followed the locale would send 1,500000 here.
    ViStatus wst = viPrintf(vi, ":SENS:FREQ:STAR %lf;%e;%g\n", 1.5, 2.5, 0.25);
    peer.reply(":SENS:FREQ:STAR?\n", "1.5E+09\n");
    double start = 0;
    // A parser that expected a comma would stop at the point and read 1 instead of 1.5E+09.
    ViStatus qst = viQueryf(vi, ":SENS:FREQ:STAR?\n", "%lf", &start);
    float f = 0;
    ASSERT_TRUE(peer.send("0.125\n"));
    ViStatus sst = viScanf(vi, "%f", &f);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(wst, VI_SUCCESS);
    EXPECT_EQ(qst, VI_SUCCESS);
    EXPECT_EQ(sst, VI_SUCCESS);
    EXPECT_TRUE(peer.waitFor(":SENS:FREQ:STAR 1.500000;2.500000e+00;0.25\n")) << peer.received();
    EXPECT_EQ(start, 1.5e9);
    // 0.125 is a power of two and exact in binary, so plain equality is sound here.
    EXPECT_EQ(f, 0.125f);
}
