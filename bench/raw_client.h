// SPDX-License-Identifier: MIT
/* The yardstick for the I/O benchmarks: the least a C program on plain
 * blocking sockets does to ask an instrument something and read the answer.
 * No buffering beyond what each exchange needs, no time-outs. */
#ifndef ZEMRO_BENCH_RAW_CLIENT_H
#define ZEMRO_BENCH_RAW_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static inline int rawConnect(unsigned short port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

static inline int rawSend(int fd, const char *text)
{
    size_t len = strlen(text), off = 0;
    while (off < len) {
        ssize_t n = send(fd, text + off, len - off, MSG_NOSIGNAL);
        if (n <= 0) return -1;
        off += (size_t)n;
    }
    return 0;
}

/* Sends a query and parses a one-line numeric reply. */
static inline int rawQueryNumber(int fd, const char *query, double *value)
{
    char line[256];
    size_t len = 0;
    if (rawSend(fd, query) != 0) return -1;
    for (;;) {
        ssize_t n = recv(fd, line + len, sizeof line - 1 - len, 0);
        if (n <= 0) return -1;
        len += (size_t)n;
        if (line[len - 1] == '\n' || len == sizeof line - 1) break;
    }
    line[len] = '\0';
    *value = strtod(line, NULL);
    return 0;
}

/* Reads exactly count bytes. */
static inline int rawReadExactly(int fd, unsigned char *buf, size_t count)
{
    size_t got = 0;
    while (got < count) {
        ssize_t n = recv(fd, buf + got, count - got, 0);
        if (n <= 0) return -1;
        got += (size_t)n;
    }
    return 0;
}

#endif
