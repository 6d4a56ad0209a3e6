// SPDX-License-Identifier: MIT
// The client of scripts/soak.sh: sweeps and fetches a trace in a loop over
// the emulator's raw socket, as a program that monitors a spectrum does,
// for a bounded time.  Every `reconnect` rounds it opens a new connection,
// so that the connection's own state comes and goes too.
// Usage: soak_client HOST PORT SECONDS [POINTS] [RECONNECT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// Holds a strict command-and-answer exchange over one blocking socket at a time: main connects,
// setUp fixes the point count and binary format, and each round sends one query and reads one
// block. The helpers return -1 on failure, and main then exits with 1 instead of trying again.
// Each answer must be read through its line feed, because the next read starts where the last one
// stopped.
static int connectTo(const char *host, int port)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    // Takes numeric IPv4 addresses only; a name such as "localhost" fails here.
    if (inet_pton(AF_INET, host, &a.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    struct timeval tv = {10, 0};  // no read waits longer than this
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int sendText(int fd, const char *text)
{
    size_t n = strlen(text);
    while (n > 0) {
        // send may accept only part of the text, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return instead of a SIGPIPE that ends the process.
        ssize_t k = send(fd, text, n, MSG_NOSIGNAL);
        if (k <= 0) return -1;
        text += k;
        n -= (size_t)k;
    }
    return 0;
}

static int readExact(int fd, char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = recv(fd, p, n, 0);
        // Zero means the peer closed the connection, and a negative result includes the receive
        // timeout.
        if (k <= 0) return -1;
        p += k;
        n -= (size_t)k;
    }
    return 0;
}

// A definite-length block "#<d><len><bytes>" and its line feed; its length, or -1.
static long readBlock(int fd, char **buf, size_t *cap)
{
    // At most nine length digits and the terminator go in here. For "#48008" the digit 4 announces
    // four more, which give 8008 bytes.
    char head[12];
    if (readExact(fd, head, 2) != 0 || head[0] != '#' || head[1] < '1' || head[1] > '9') return -1;
    int digits = head[1] - '0';
    if (readExact(fd, head, (size_t)digits) != 0) return -1;
    head[digits] = '\0';
    size_t len = strtoul(head, NULL, 10);
    // The extra byte is for the line feed. The buffer only grows, so equal-sized traces reuse it.
    if (len + 1 > *cap) {
        *cap = len + 1;
        *buf = realloc(*buf, *cap);
        if (*buf == NULL) return -1;
    }
    if (readExact(fd, *buf, len + 1) != 0 || (*buf)[len] != '\n') return -1;
    return (long)len;
}

static int readLine(int fd, char *line, size_t cap)
{
    size_t n = 0;
    while (n + 1 < cap) {
        // Reading single bytes takes nothing beyond the line feed from the socket.
        if (readExact(fd, line + n, 1) != 0) return -1;
        if (line[n++] == '\n') break;
    }
    line[n] = '\0';
    return 0;
}

static int setUp(int fd, long points)
{
    char command[160];
    snprintf(command, sizeof command, "*CLS;:INIT:CONT OFF;:SENS:SWE:POIN %ld;:FORM REAL,64;*OPC?\n", points);
    char line[64];
    // The "1" answers *OPC?, so the settings are done before the first sweep starts.
    return sendText(fd, command) == 0 && readLine(fd, line, sizeof line) == 0 && strcmp(line, "1\n") == 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: soak_client HOST PORT SECONDS [POINTS] [RECONNECT]\n");
        return 2;
    }
    const char *host = argv[1];
    int port = atoi(argv[2]);
    double seconds = atof(argv[3]);
    long points = argc > 4 ? atol(argv[4]) : 1001;
    long reconnect = argc > 5 ? atol(argv[5]) : 0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char *buf = NULL;
    size_t cap = 0;
    long rounds = 0, connections = 0;
    int fd = -1;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 10.9 s to 12.1 s is 2 - 0.8 = 1.2. The limit
        // is checked between rounds, so a running round finishes.
        if ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 >= seconds) break;
        // With reconnect 5, new connections open before the first round and after rounds 5, 10 and
        // so on; 0 keeps one throughout.
        if (fd < 0 || (reconnect > 0 && rounds % reconnect == 0)) {
            if (fd >= 0) close(fd);
            fd = connectTo(host, port);
            ++connections;
            if (fd < 0 || setUp(fd, points) != 0) {
                fprintf(stderr, "soak_client: cannot set up a connection to %s port %d\n", host, port);
                return 1;
            }
        }
        long len;
        // *WAI holds the trace query back until the sweep ends. REAL,64 sends 8 bytes a point, so
        // 1001 points must give 8008.
        if (sendText(fd, ":INIT:IMM;*WAI;:TRAC:DATA? TRACE1\n") != 0 || (len = readBlock(fd, &buf, &cap)) < 0 ||
            len != points * 8) {
            fprintf(stderr, "soak_client: round %ld: no whole trace\n", rounds);
            return 1;
        }
        ++rounds;
    }
    if (fd >= 0) close(fd);
    free(buf);
    printf("%ld rounds on %ld connections\n", rounds, connections);
    return 0;
}
