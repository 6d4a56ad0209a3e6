// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;

TEST_F(EmulatorTest, EveryByteIsRecordedAndSplitIntoMessages)
{
    // Two messages in one send: the split has to follow the line feeds, not the chunks that
    // arrive. The carriage return stays part of its message.
    ASSERT_TRUE(client.send("*RST\n:FREQ:STAR 1e9\r\n"));
    ASSERT_TRUE(client.send(":SENS:MIX:BIAS:LIM 1.5"));  // no line feed
    ASSERT_TRUE(emulator.waitForMessages(2, milliseconds(2000)));
    // waitForMessages counts finished messages only, so the unfinished tail is polled for
    // separately, for up to 200 x 5 ms = 1 s.
    for (int i = 0; i < 200 && emulator.pending().empty(); ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(emulator.messages(), (std::vector<std::string>{"*RST\n", ":FREQ:STAR 1e9\r\n"}));
    EXPECT_EQ(emulator.pending(), ":SENS:MIX:BIAS:LIM 1.5");
    EXPECT_EQ(emulator.received(), "*RST\n:FREQ:STAR 1e9\r\n:SENS:MIX:BIAS:LIM 1.5");
    emulator.clearLog();
    EXPECT_EQ(emulator.received(), "");
    EXPECT_FALSE(emulator.waitForMessages(1, milliseconds(20)));
    // clearLog also dropped the unfinished text from the log, so the line feed that ends it is
    // recorded as a message by itself.
    ASSERT_TRUE(client.send("\n*IDN?\n"));
    EXPECT_EQ(client.readLine(), "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_EQ(emulator.messages(), (std::vector<std::string>{"\n", "*IDN?\n"}));
}

TEST_F(EmulatorTest, OverrideRepliesByNormalisedHeaderAndCount)
{
    // The count of 2 is shared by all spellings of the header: the long form given here matches
    // :SYST:ERR:NEXT? and lower case alike, and the third query gets the real reply.
    emulator.overrideReply("SYSTem:ERRor?", "-222,\"Data out of range\"\n", 2);
    EXPECT_EQ(client.query(":SYST:ERR:NEXT?\n"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(client.query("syst:err?\n"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "0,\"No error\"\n");  // used up
    // Sent exactly as given: no line feed is added.
    emulator.overrideReply("*IDN?", "garbage");
    ASSERT_TRUE(client.send("*IDN?\n"));
    // Read by length, since this reply has no line feed for readLine to stop at.
    EXPECT_EQ(client.readBytes(7), "garbage");
    ASSERT_TRUE(client.send("*IDN?\n"));
    EXPECT_EQ(client.readBytes(7), "garbage");  // for good
    emulator.clearOverrides();
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");
    // Headers no row knows can be given replies too.
    emulator.overrideReply(":TRAC? ", "#15abcde\n", 1);
    // The override was given in short form with a trailing space, and still matches the long form
    // followed by a parameter.
    EXPECT_EQ(client.query(":TRACe? TRACE1\n"), "#15abcde\n");
}

TEST_F(EmulatorTest, LargeOverrideArrivesWhole)
{
    std::string big(8u << 20, 'x');
    // Every 4096-byte block starts with the next letter of the alphabet, so a lost, repeated or
    // swapped block changes the comparison, which a run of equal bytes would hide.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    big.back() = '\n';
    emulator.overrideReply(":TRAC?", big);
    ASSERT_TRUE(client.send(":TRAC? TRACE1\n"));
    // Compared inside EXPECT_TRUE so that a failure doesn't print two strings of 8 MiB.
    EXPECT_TRUE(client.readBytes(big.size(), milliseconds(20000)) == big);
}

TEST_F(EmulatorTest, DelayedByteByByteCutAndSilentReplies)
{
    emulator.setReplyDelay(milliseconds(300));
    ASSERT_TRUE(client.send("*IDN?\n"));
    // 100 ms is well inside the 300 ms delay, so anything read here was sent too early.
    EXPECT_EQ(client.readFor(milliseconds(100)), "");  // held back
    EXPECT_EQ(client.readLine(), "ZOLVEK,ZK9020,100042,2.01.05\n");
    emulator.setReplyDelay(milliseconds(0));

    emulator.setByteByByte(true);
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");
    emulator.setByteByByte(false);

    emulator.cutNextReply(6);
    ASSERT_TRUE(client.send("*IDN?\n"));
    EXPECT_EQ(client.readFor(milliseconds(100)), "ZOLVEK");
    // This also shows that the bytes cut off are dropped: sent late, they would come before the
    // "1".
    EXPECT_EQ(client.query("*OPC?\n"), "1\n");  // only the next reply is cut

    emulator.setSilent(true);
    ASSERT_TRUE(client.send("*IDN?\n:FREQ:STAR 5\n"));
    EXPECT_EQ(client.readFor(milliseconds(100)), "");
    emulator.setSilent(false);
    // The *IDN? reply suppressed above is gone for good; had it only been held back, it would be
    // read here in place of the "5".
    EXPECT_EQ(client.query(":FREQ:STAR?\n"), "5\n");  // commands still act while silent
}

TEST_F(EmulatorTest, CloseOnQueryAndCloseConnections)
{
    emulator.closeOnQuery("SYST:ERR?");
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");  // another header
    // The header to close on is the second query of the message and spelled in full, so the match
    // has to be made per query and on the normalised header.
    ASSERT_TRUE(client.send("*OPC?;:SYSTem:ERRor?\n"));
    EXPECT_TRUE(client.waitClosed());
    // The instrument still takes new connections, and the knob was used once.
    ASSERT_TRUE(client.connect(emulator.port()));
    EXPECT_EQ(nextError(), "0,\"No error\"\n");

    emulator.closeOnQuery("");  // any query
    ASSERT_TRUE(client.send(":FREQ:STAR 1\n"));
    ASSERT_TRUE(client.send(":FREQ:STAR?\n"));
    EXPECT_TRUE(client.waitClosed());

    SimClient a(emulator.port()), b(emulator.port());
    // A connect can succeed before the server has accepted the connection. An answered query
    // proves that both are accepted, so closeConnections has them to close.
    EXPECT_EQ(a.query("*OPC?\n"), "1\n");
    EXPECT_EQ(b.query("*OPC?\n"), "1\n");
    emulator.closeConnections();
    EXPECT_TRUE(a.waitClosed());
    EXPECT_TRUE(b.waitClosed());
}

TEST_F(EmulatorTest, UnsolicitedBytesReachEveryConnection)
{
    SimClient other(emulator.port());
    EXPECT_EQ(other.query("*OPC?\n"), "1\n");  // accepted before the send below
    emulator.sendUnsolicited("stray\n");
    EXPECT_EQ(client.readLine(), "stray\n");
    EXPECT_EQ(other.readLine(), "stray\n");
}

TEST_F(EmulatorTest, ConnectionsShareOneInstrument)
{
    // Each thread sets and reads a header of its own, with the value t * 1000 + i, so a reply that
    // went to the wrong connection or round can't match. The threads only count, each in its own
    // element of `good`, which needs no lock; the checks follow after the join.
    constexpr int kClients = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    std::vector<int> good(kClients, 0);
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([this, t, &good] {
            SimClient c(emulator.port());
            const std::string header = ":CALC:DELT" + std::to_string(t + 1) + ":X";
            for (int i = 0; i < kRounds; ++i) {
                const std::string v = std::to_string(t * 1000 + i);
                if (c.query(header + " " + v + ";" + header + "?\n") == v + "\n") ++good[t];
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < kClients; ++t) EXPECT_EQ(good[t], kRounds);
    // Header 3 belongs to thread 2, whose last value is 2000 + 49 = 2049; the fixture's own
    // connection sees it too.
    EXPECT_EQ(client.query(":CALC:DELT3:X?\n"), std::to_string(2000 + kRounds - 1) + "\n");

    Emulator second;  // another instance is another instrument
    ASSERT_TRUE(second.start());
    SimClient c2(second.port());
    EXPECT_EQ(c2.query(":CALC:MARK3:X?\n"), "0\n");
}

TEST(EmulatorLifecycle, StopsPromptlyWithBusyConnectionsAndRestarts)
{
    Emulator emulator;
    ASSERT_TRUE(emulator.start());
    SimClient idle(emulator.port()), waiting(emulator.port());
    // A minute's delay is far over the 5 s allowed below, so stop() passes only if it breaks off a
    // reply that is still being held back.
    emulator.setReplyDelay(milliseconds(60000));
    ASSERT_TRUE(waiting.send("*IDN?\n"));
    // Without this wait stop() could run before the query had arrived, and no reply would be
    // pending.
    ASSERT_TRUE(emulator.waitForMessages(1, milliseconds(2000)));
    const auto before = std::chrono::steady_clock::now();
    emulator.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(waiting.waitClosed());
    // Reset before the restart, so that the delay can't hold back the answer to the *OPC? below.
    emulator.setReplyDelay(milliseconds(0));
    ASSERT_TRUE(emulator.start());
    SimClient again(emulator.port());
    EXPECT_EQ(again.query("*OPC?\n"), "1\n");

    EmulatorOptions taken;
    // The port is in use by the running emulator, so start() has to report failure.
    taken.port = emulator.port();
    Emulator clash(taken);
    EXPECT_FALSE(clash.start());
}

#ifdef ZEMRO_SIM_PROGRAM
// The program prints its resource, serves, and ends cleanly on SIGTERM.
TEST(ZemroSimProgram, ServesTheResourceItPrintsUntilTerminated)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's standard output becomes the pipe; both original descriptors can then be
        // closed, as the duplicate stays open.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(ZEMRO_SIM_PROGRAM, ZEMRO_SIM_PROGRAM, "--port", "0", "--idn", "ZOLVEK,ZK9020,42,1.0", "--tone",
              "1e9:-20", static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    // The parent must give up its write end, or fgets would never see the end of the pipe if the
    // child died without printing a line.
    close(out[1]);
    FILE *f = fdopen(out[0], "r");
    ASSERT_NE(f, nullptr);
    char line[256] = {};
    const bool gotLine = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    unsigned port = 0;
    const bool parsed = gotLine && std::sscanf(line, "TCPIP::127.0.0.1::%u::SOCKET", &port) == 1;
    // A bad line is only remembered here and reported at the end, so that the child is stopped and
    // reaped in either case.
    if (parsed) {
        SimClient c(static_cast<std::uint16_t>(port));
        EXPECT_EQ(c.query("*IDN?\n"), "ZOLVEK,ZK9020,42,1.0\n");
    }
    kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    // waitpid with WNOHANG returns 0 while the child runs and its pid once it has ended; 500 tries
    // of 10 ms give it about 5 s.
    for (int i = 0; i < 500 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    // A child that ignored SIGTERM is killed and reaped so that it doesn't outlive the test.
    // `done` stays 0, which fails the check below.
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(parsed) << line;
    EXPECT_EQ(done, pid) << "zemro-sim did not end within 5 s of SIGTERM";
    // Death by the signal itself doesn't count as an exit: the program has to catch SIGTERM and
    // return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

}  // namespace
}  // namespace zemro::sim::testing
